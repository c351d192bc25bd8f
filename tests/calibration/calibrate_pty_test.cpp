// tqm8lk-cli calibrate end to end: the real binaries, the simulator on its pseudo-terminal
// reading 1.3 degrees high, the certificate's PDF read back by pdftotext. Waits are bounded
// waits for a process; none measures time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/sim_process.h"

namespace tqm::testing {
namespace {

struct Ran {
    int code = -1;
    QString out;
    QString err;
};

class CalibrateOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        sim_ = std::make_unique<SimProcess>(QStringList{"--ambient", "24.6", "--reading-error",
                                                        "1.3", "--noise", "1", "--offset", "0.2"});
        ASSERT_TRUE(sim_->started()) << sim_->output().toStdString();
        QDir(home_.path()).mkpath(QStringLiteral(".config"));
        QFile f(home_.filePath(QStringLiteral(".config/tqm8lk.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Ports]\nCOM1=" + sim_->link().toUtf8() + "\n");
    }

    Ran cli(const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("TQM8LK_ONLY_LISTED_PORTS"), QStringLiteral("1"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TQM8LK_CLI_BINARY), args);
        Ran r;
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
        } else {
            r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        }
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir home_;
    std::unique_ptr<SimProcess> sim_;
};

TEST_F(CalibrateOnPty, CalibratesTheSimulatorAndThePdfOpens) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; ./test.sh installs it";
    const QString pdf = home_.filePath(QStringLiteral("certificate.pdf"));
    const QString csv = home_.filePath(QStringLiteral("certificate.csv"));
    Ran r = cli({"calibrate", "COM1", "--reference", "24.60", "--instrument", "PT100-7",
                 "--uncertainty", "0.05", "--operator", "Li Wei", "--pdf", pdf, "--csv", csv});
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    // Read 24.6 + 1.3 + 0.2 = 26.1 (noise +-0.1): the offset goes from +0.2 to -1.3.
    EXPECT_TRUE(r.out.contains(QStringLiteral("offset-before: +0.2 °C\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("offset-after: -1.3 °C\n"))) << r.out.toStdString();

    // The module holds it, read by another run of the tool.
    Ran read = cli({"read", "COM1", "offset"});
    EXPECT_EQ(read.out, QStringLiteral("offset = -1.3 °C\n"));

    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Every value the command printed is on the page.
    const QStringList onThePage = {"reference",   "as-found",     "as-left",
                                   "difference",  "offset-after", "instrument",
                                   "uncertainty", "next-due",     "module-id"};
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (onThePage.contains(line.section(QStringLiteral(": "), 0, 0))) {
            EXPECT_TRUE(text.contains(line.section(QStringLiteral(": "), 1)))
                << line.toStdString() << "\n"
                << text.toStdString();
        }
    }
    EXPECT_TRUE(text.contains(QStringLiteral("24.60 °C")));
    EXPECT_TRUE(text.contains(QStringLiteral("PASS")));
    EXPECT_TRUE(QFile::exists(csv));
}

}  // namespace
}  // namespace tqm::testing
