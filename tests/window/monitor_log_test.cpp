// The monitor's log: the box keeps its last lines, the session log and the day's file keep
// every line, time stamps, 保存日志…, and the choices kept in the settings store.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "window/file_dialogs.h"
#include "window/monitor_log.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

const QString kInitial = QStringLiteral("本软件不支持43000波特率\r\n");
constexpr int kLimit = MonitorLog::kMonitorLines;

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct LogWorld : WindowWorld {
    QTemporaryDir dir;
    QDateTime clock{QDate(2026, 3, 9), QTime(23, 59, 58, 250)};

    LogWorld() {
        ports.addPort(1);
        make();
        window->monitor().setWallClock([this] { return clock.addMSecs(qint64(sched.now())); });
        window->monitor().setLogFolder(dir.path() + "/logs");
        window->Load();
    }
    MonitorLog& log() { return window->monitor(); }
    QString line(int i) const { return QStringLiteral("接收: 01 03 02 00 %1").arg(i); }
};

// Around the box's limit, with logging on: the box shows exactly the last lines it may keep,
// and the day's file and the saved log hold every line, in order.
TEST(MonitorLog, BoxKeepsItsLastLinesAndTheFilesKeepEveryLine) {
    for (int appended : {kLimit - 2, kLimit - 1, kLimit, kLimit + 1, kLimit + 2, 2 * kLimit + 7}) {
        SCOPED_TRACE(appended);
        LogWorld w;
        ASSERT_TRUE(w.log().setLogToFile(true));
        QString all = kInitial;
        QString written;
        for (int i = 0; i < appended; ++i) {
            w.window->AppendMonitor(w.line(i));
            written += w.line(i) + "\r\n";
        }
        all += written;

        const QString box = w.monitor();
        const int shownLines = int(box.count('\n'));
        // The initial notice is a line of its own; the box holds it as long as it fits.
        EXPECT_EQ(shownLines, std::min(appended + 1, kLimit));
        EXPECT_TRUE(all.endsWith(box));
        EXPECT_TRUE(box.endsWith(w.line(appended - 1) + "\r\n"));

        EXPECT_EQ(ReadAll(w.log().logFilePath()), written.toUtf8());
        ASSERT_TRUE(w.log().SaveLogTo(w.dir.path() + "/saved.log"));
        EXPECT_EQ(ReadAll(w.dir.path() + "/saved.log"), all.toUtf8());
    }
}

TEST(MonitorLog, TimeStampsPrefixEveryLineWhenOnAndNothingWhenOff) {
    LogWorld w;
    EXPECT_FALSE(w.log().timeStamps());  // off by default
    w.window->AppendMonitor("发送: \r\n01 03 00 00 00 01 84 0A");
    w.log().setTimeStamps(true);
    w.sched.advance(1000);  // 23:59:59.250
    w.window->AppendMonitor("接收: \r\n01 03 02 00 FD 79 C5");
    w.log().setTimeStamps(false);
    w.window->AppendMonitor("x");
    EXPECT_EQ(w.monitor(), kInitial +
                               "发送: \r\n01 03 00 00 00 01 84 0A\r\n"
                               "23:59:59.250 接收: \r\n23:59:59.250 01 03 02 00 FD 79 C5\r\n"
                               "x\r\n");
}

TEST(MonitorLog, TheChoicesAreKeptInTheSettingsStoreAndComeBackAtTheNextStart) {
    QTemporaryDir dir;
    WindowWorld w;
    w.ports.addPort(1);
    w.make();
    w.window->monitor().setLogFolder(dir.path());
    w.window->Load();
    EXPECT_FALSE(w.window->monitor().timeStamps());
    EXPECT_FALSE(w.window->monitor().logToFile());
    w.window->monitor().setTimeStamps(true);
    ASSERT_TRUE(w.window->monitor().setLogToFile(true));
    EXPECT_EQ(w.settings.values.value("Monitor/TimeStamps"), "1");
    EXPECT_EQ(w.settings.values.value("Monitor/LogToFile"), "1");
    w.window->Unload();

    w.make();  // the next start, same settings store
    w.window->monitor().setLogFolder(dir.path());
    w.window->Load();
    EXPECT_TRUE(w.window->monitor().timeStamps());
    EXPECT_TRUE(w.window->monitor().logToFile());
    w.window->monitor().setTimeStamps(false);
    w.window->monitor().setLogToFile(false);
    EXPECT_EQ(w.settings.values.value("Monitor/TimeStamps"), "0");
    EXPECT_EQ(w.settings.values.value("Monitor/LogToFile"), "0");
    EXPECT_TRUE(w.dialogs.shown.empty());
}

TEST(MonitorLog, MidnightStartsTheNextDaysFile) {
    LogWorld w;
    ASSERT_TRUE(w.log().setLogToFile(true));
    const QString first = w.log().logFilePath();
    EXPECT_TRUE(first.endsWith("/logs/tqm8lk-2026-03-09.log"));
    w.window->AppendMonitor("before");
    w.sched.advance(2000);  // 00:00:00.250 on the 10th
    w.window->AppendMonitor("after");
    EXPECT_TRUE(w.log().logFilePath().endsWith("/logs/tqm8lk-2026-03-10.log"));
    EXPECT_EQ(ReadAll(first), QByteArray("before\r\n"));
    EXPECT_EQ(ReadAll(w.log().logFilePath()), QByteArray("after\r\n"));
}

TEST(MonitorLog, ClrEmptiesTheBoxButNotTheLog) {
    LogWorld w;
    w.window->AppendMonitor("one");
    w.window->Click("Command23");
    w.window->AppendMonitor("two");
    EXPECT_EQ(w.monitor(), " two\r\n");
    ASSERT_TRUE(w.log().SaveLogTo(w.dir.path() + "/s.log"));
    EXPECT_EQ(ReadAll(w.dir.path() + "/s.log"), (kInitial + "one\r\n two\r\n").toUtf8());
}

TEST(MonitorLog, SaveAsksForAPathAndSaysWhenItCannotWrite) {
    LogWorld w;
    w.window->AppendMonitor("温度");
    AnsweringFileDialogs files;
    w.log().SaveLog(files, w.dialogs);  // cancelled: nothing written, nothing said
    EXPECT_EQ(files.titles, QStringList{"保存日志"});
    EXPECT_TRUE(w.dialogs.shown.empty());

    files.answer = w.dir.path() + "/out.txt";
    w.log().SaveLog(files, w.dialogs);
    EXPECT_EQ(ReadAll(files.answer), (kInitial + "温度\r\n").toUtf8());  // UTF-8, CR LF
    // Which file got how many lines.
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(w.dialogs.shown[0].text, "日志已保存: 2 行\r\n" + files.answer);

    files.answer = w.dir.path() + "/no/such/folder/out.txt";
    w.log().SaveLog(files, w.dialogs);
    ASSERT_EQ(w.dialogs.shown.size(), 2u);
    EXPECT_TRUE(w.dialogs.shown[1].text.startsWith("日志保存失败!\r\n"));
    EXPECT_TRUE(w.dialogs.shown[1].text.contains("out.txt"));
}

// Writes to files of this process fail beyond `bytes` (as on a full disk), also for root.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// A save that cannot be written says so and why, and leaves a file it would have replaced as it
// was: a target below a plain file, a folder in the target's place, a write that fails halfway.
TEST(MonitorLog, ASaveThatFailsSaysWhyAndKeepsTheOldFile) {
    enum class Fault { BelowAFile, FolderInItsPlace, WriteFailsHalfway };
    for (Fault fault : {Fault::BelowAFile, Fault::FolderInItsPlace, Fault::WriteFailsHalfway}) {
        SCOPED_TRACE(int(fault));
        LogWorld w;
        for (int i = 0; i < 2000; ++i)
            w.window->AppendMonitor(w.line(i));
        // Everything logged is on disk before the limit below applies.
        ASSERT_TRUE(w.log().SaveLogTo(w.dir.path() + "/first.log"));
        const QByteArray old("the log saved yesterday\r\n");
        QString target = w.dir.path() + "/saved.log";
        if (fault == Fault::BelowAFile) {
            target = w.dir.path() + "/first.log/saved.log";
        } else if (fault == Fault::FolderInItsPlace) {
            ASSERT_TRUE(QDir(w.dir.path()).mkdir("saved.log"));
        } else {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(old), old.size());
        }
        AnsweringFileDialogs files;
        files.answer = target;
        {
            const FileSizeLimit limit(fault == Fault::WriteFailsHalfway ? 4096 : RLIM_INFINITY);
            w.log().SaveLog(files, w.dialogs);
        }
        ASSERT_EQ(w.dialogs.shown.size(), 1u);
        EXPECT_EQ(w.dialogs.shown[0].icon, Dialogs::Icon::Warning);
        const QStringList said = w.dialogs.shown[0].text.split("\r\n");
        ASSERT_EQ(said.size(), 3) << w.dialogs.shown[0].text.toStdString();
        EXPECT_EQ(said[0], "日志保存失败!");
        EXPECT_EQ(said[1], target);
        EXPECT_FALSE(said[2].isEmpty());  // the system's reason
        if (fault == Fault::WriteFailsHalfway) {
            EXPECT_EQ(ReadAll(target), old);
        }
        // No half-written file is left beside it.
        const QStringList left{fault == Fault::BelowAFile ? QStringList{"first.log"}
                                                          : QStringList{"first.log", "saved.log"}};
        EXPECT_EQ(QDir(w.dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  left);
    }
}

// When the session file cannot be kept, a save can only write the box's last lines: it does,
// and says so with the reason, instead of reporting the whole log saved.
TEST(MonitorLog, WithoutTheSessionFileASaveSaysItHoldsOnlyTheBoxsLines) {
    LogWorld w;
    QFile blocker(w.dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.log().setSessionFolder(w.dir.path() + "/file");  // below a plain file
    for (int i = 0; i < kLimit + 5; ++i)
        w.window->AppendMonitor(w.line(i));
    AnsweringFileDialogs files;
    files.answer = w.dir.path() + "/saved.log";
    w.log().SaveLog(files, w.dialogs);
    EXPECT_EQ(ReadAll(files.answer), w.monitor().toUtf8());
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].icon, Dialogs::Icon::Warning);
    const QStringList said = w.dialogs.shown[0].text.split("\r\n");
    ASSERT_EQ(said.size(), 4) << w.dialogs.shown[0].text.toStdString();
    EXPECT_EQ(said[0], QStringLiteral("日志已保存: %1 行").arg(kLimit));
    EXPECT_EQ(said[1], files.answer);
    EXPECT_EQ(said[2], "会话记录文件出错, 只保存了监视框中的最后几行:");
    EXPECT_TRUE(said[3].contains(w.dir.path() + "/file/")) << said[3].toStdString();
}

// The day's files older than the days to keep go at start, by the date in their name; other
// files of the folder stay.
TEST(MonitorLog, DailyLogsOlderThanTheDaysToKeepGoAtStart) {
    struct Case {
        const char* setting;  // [Monitor] KeepLogDays; nullptr: not set
        QStringList kept;
    };
    const QStringList others{"notes.txt", "tqm8lk-2026-03-09-120000.log", "tqm8lk-x.log"};
    const QStringList days{"2026-03-09", "2026-03-03", "2026-03-02",
                           "2026-02-08", "2026-02-07", "2025-01-01"};
    const Case cases[] = {
        {nullptr, {"2026-03-09", "2026-03-03", "2026-03-02", "2026-02-08"}},  // 30 days
        {"7", {"2026-03-09", "2026-03-03"}},
        {"1", {"2026-03-09"}},
        {"0", days},                                                         // all kept
        {"many", {"2026-03-09", "2026-03-03", "2026-03-02", "2026-02-08"}},  // the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        QTemporaryDir dir;
        QDir logs(dir.path());
        QStringList expected = others;
        for (const QString& name : others + days) {
            const QString file = name.startsWith("20") ? "tqm8lk-" + name + ".log" : name;
            QFile f(logs.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (c.kept.contains(name))
                expected << file;
        }
        WindowWorld w;
        if (c.setting)
            w.settings.values.insert("Monitor/KeepLogDays", c.setting);
        w.ports.addPort(1);
        w.make();
        w.window->monitor().setWallClock(
            [] { return QDateTime(QDate(2026, 3, 9), QTime(23, 59, 58)); });
        w.window->monitor().setLogFolder(dir.path());
        w.window->Load();
        expected.sort();
        EXPECT_EQ(logs.entryList(QDir::Files, QDir::Name), expected);
    }
}

// A tool left running drops the old days as midnight starts a new file.
TEST(MonitorLog, MidnightAlsoDropsTheDaysNoLongerKept) {
    LogWorld w;
    w.settings.values.insert("Monitor/KeepLogDays", "2");
    ASSERT_TRUE(w.log().setLogToFile(true));
    QFile old(w.dir.path() + "/logs/tqm8lk-2026-03-08.log");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    w.window->AppendMonitor("before");
    EXPECT_TRUE(old.exists());
    w.sched.advance(2000);  // the 10th: the 8th is now three days back
    w.window->AppendMonitor("after");
    EXPECT_FALSE(old.exists());
    EXPECT_EQ(QDir(w.dir.path() + "/logs").entryList(QDir::Files, QDir::Name),
              (QStringList{"tqm8lk-2026-03-09.log", "tqm8lk-2026-03-10.log"}));
}

// ---- the session file: removed at exit, and at the next start when a crash left it ---------

// Runs `body` in a child process of its own; returns its id. The child ends with _exit, so no
// destructor of this test process runs twice.
template <typename Body>
pid_t InChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    return pid;
}

// A window of another process that logs one line into its session file in `folder`.
struct OtherInstance : WindowWorld {
    explicit OtherInstance(const QString& folder) {
        make();
        window->monitor().setSessionFolder(folder);
        window->Load();
        window->AppendMonitor("接收: 01 03 02 00 FD 79 C5");
    }
};

QStringList SessionFiles(const QString& folder) {
    return QDir(folder).entryList({"tqm8lk-session-*"}, QDir::Files, QDir::Name);
}

TEST(MonitorLog, SessionFilesGoAtExitAndThoseOfACrashAtTheNextStartButNotARunningOnes) {
    QTemporaryDir dir;
    const QString folder = dir.path();

    // An instance that crashes: no destructor, no unload.
    const pid_t crashed = InChild([&] {
        auto* left = new OtherInstance(folder);
        (void)left;
    });
    ASSERT_GT(crashed, 0);
    int status = 0;
    ASSERT_EQ(waitpid(crashed, &status, 0), crashed);
    const QStringList leftBehind = SessionFiles(folder);
    ASSERT_EQ(leftBehind.size(), 2) << leftBehind.join(' ').toStdString();  // log and lock

    // An instance that runs until told to close.
    int ready[2];
    int close[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(close), 0);
    const pid_t running = InChild([&] {
        ::close(ready[0]);
        ::close(close[1]);
        OtherInstance other(folder);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(close[0], &c, 1);
        other.window->Unload();
    });
    ASSERT_GT(running, 0);
    ::close(ready[1]);
    ::close(close[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const QStringList runningFiles = SessionFiles(folder).filter(QString::number(running));
    ASSERT_EQ(runningFiles.size(), 2);

    // This start removes the crashed instance's files, not the running one's, and makes its own.
    LogWorld w;
    w.log().setSessionFolder(folder);
    w.window->Unload();
    w.window->Load();
    EXPECT_EQ(SessionFiles(folder), runningFiles);
    w.window->AppendMonitor("x");
    const QString mine = w.log().sessionFilePath();
    EXPECT_TRUE(QFile::exists(mine));
    // A second window of this same process leaves the first one's file alone too.
    OtherInstance second(folder);
    EXPECT_TRUE(QFile::exists(mine));
    EXPECT_EQ(SessionFiles(folder).size(), 6);

    // The running instance closes: its files go with it.
    ::close(close[1]);
    ASSERT_EQ(waitpid(running, &status, 0), running);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(SessionFiles(folder).filter(QString::number(running)).isEmpty());
    ::close(ready[0]);

    // And so do this process's at unload.
    w.window->Unload();
    second.window->Unload();
    EXPECT_FALSE(QFile::exists(mine));
    EXPECT_TRUE(SessionFiles(folder).isEmpty()) << SessionFiles(folder).join(' ').toStdString();
}

TEST(MonitorLog, AFolderThatCannotBeMadeKeepsLoggingOffAndSaysWhy) {
    LogWorld w;
    QFile blocker(w.dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.log().setLogFolder(w.dir.path() + "/file/logs");  // below a plain file
    QString error;
    EXPECT_FALSE(w.log().setLogToFile(true, &error));
    EXPECT_FALSE(w.log().logToFile());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(w.settings.values.value("Monitor/LogToFile"), "1");
}

}  // namespace
}  // namespace tqm::testing
