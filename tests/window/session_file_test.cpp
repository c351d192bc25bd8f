// The session log's file: made new in a folder only the user may enter where there is one, and
// never written through a link someone placed at its guessable name.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "window/session_file.h"

namespace tqm::testing {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// What a local user with write access to the temporary folder can do: put a link where this
// process's first session log will be made, pointing at a file of the tool's user.
TEST(SessionFile, ALinkAtTheLogsNameLeavesItsTargetAlone) {
    QTemporaryDir shared;
    QTemporaryDir home;
    const QString victim = home.filePath("precious");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QString name =
        QStringLiteral("tqm8lk-session-%1-0.log").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile::link(victim, shared.filePath(name)));

    SessionFile session(shared.path());
    ASSERT_TRUE(session.Open("head\n")) << session.error().toStdString();
    ASSERT_TRUE(session.Write("a line\n"));
    ASSERT_TRUE(session.Flush());

    EXPECT_EQ(ReadAll(victim), QByteArray("keep me"));
    const QFileInfo log(session.path());
    EXPECT_FALSE(log.isSymLink());
    EXPECT_EQ(ReadAll(session.path()), QByteArray("head\na line\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(session.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log is the user's alone";
}

// Restores an environment variable at the end of a test.
struct EnvRestore {
    QByteArray name;
    QByteArray old;
    bool had;
    explicit EnvRestore(const char* n)
        : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {}
    ~EnvRestore() {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

TEST(SessionFile, TheFolderIsTheUsersRuntimeFolderOnlyWhenNobodyElseMayEnterIt) {
    EnvRestore restore("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    const QByteArray path = QFile::encodeName(runtime.path());
    struct Case {
        const char* what;
        bool set;
        mode_t mode;
        bool runtimeChosen;
    } const cases[] = {
        {"a private runtime folder", true, 0700, true},
        {"one others may read", true, 0755, false},
        {"one the group may write", true, 0770, false},
        {"none", false, 0700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        if (c.set)
            qputenv("XDG_RUNTIME_DIR", path);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(SessionFile::DefaultFolder(),
                  c.runtimeChosen ? runtime.path() : QDir::tempPath());
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.filePath("missing")));
    EXPECT_EQ(SessionFile::DefaultFolder(), QDir::tempPath());
}

}  // namespace
}  // namespace tqm::testing
