// Qt's own warnings stay off the command line's stderr, where scripts read its messages, unless
// asked for. calibrate starts Qt's GUI part (for the certificate's PDF), which warns of a missing
// XDG_RUNTIME_DIR.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace tqm::testing {
namespace {

QString StderrOf(const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TQM8LK_CLI_BINARY),
            {QStringLiteral("calibrate"), QStringLiteral("--help")});
    if (!p.waitForFinished(10000))
        p.kill();
    return QString::fromLocal8Bit(p.readAllStandardError());
}

TEST(QtMessages, StayOffStderrUnlessAskedFor) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    EXPECT_EQ(StderrOf(env), QString());
    env.insert(QStringLiteral("TQM8LK_QT_MESSAGES"), QStringLiteral("1"));
    EXPECT_TRUE(StderrOf(env).contains(QLatin1String("XDG_RUNTIME_DIR")))
        << "asked for, Qt's warning is there";
}

}  // namespace
}  // namespace tqm::testing
