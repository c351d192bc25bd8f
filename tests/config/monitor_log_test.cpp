// The monitor's log: the box keeps its last lines, the session log and the day's file keep
// every line, time stamps, 保存日志…, and the choices kept in the settings store.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/file_dialogs.h"
#include "config/monitor_log.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

// The box holds this line right after Load. It belongs to the session log, so a saved log begins
// with it, but the day's file lacks it when logging is switched on after Load.
const QString kInitial = QStringLiteral("本软件不支持43000波特率\r\n");
constexpr int kLimit = MonitorLog::kMonitorLines;

// A file that cannot be opened yields a marker instead of an empty array, so a missing file is not
// mistaken for an empty one in a comparison.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct LogWorld : WindowWorld {
    QTemporaryDir dir;
    // Starts 1.75 s before midnight: advancing 1000 ms gives 23:59:59.250, advancing 2000 ms gives
    // 00:00:00.250 on the next day.
    QDateTime clock{QDate(2026, 3, 9), QTime(23, 59, 58, 250)};

    LogWorld() {
        ports.addPort(1);
        make();
        // The wall clock is derived from the scheduler, so stamps and file names are exact. Clock
        // and folder are set between make() and Load(), because Load may already switch file
        // logging on from the settings.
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
    // With the notice there are appended + 1 lines. At kLimit - 1 the box is exactly full with the
    // notice still in it, at kLimit the notice is the one line dropped, and at 2 * kLimit + 7 the
    // content has been replaced more than once.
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
        // Being a suffix of the whole session proves content and order; together with the line
        // count it proves that only the oldest lines went.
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
    // One append holding two lines gets the stamp on both, while text logged before the switch
    // stays as it was.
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
    // Set again before Load, because the stored "1" makes Load switch logging on, and the file
    // must then go to the temporary folder.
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
    // Kept as a copy, since logFilePath() names another file once a line has been logged after
    // midnight.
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
    // The space that the click leaves in the box is part of the log too, so the second line is
    // saved with it in front.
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

    // Missing parent folders are not created, so this save fails and gives one box; the cancelled
    // and the successful save before it gave none.
    files.answer = w.dir.path() + "/no/such/folder/out.txt";
    w.log().SaveLog(files, w.dialogs);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_TRUE(w.dialogs.shown[0].text.startsWith("日志保存失败!\r\n"));
    EXPECT_TRUE(w.dialogs.shown[0].text.contains("out.txt"));
}

TEST(MonitorLog, AFolderThatCannotBeMadeKeepsLoggingOffAndSaysWhy) {
    LogWorld w;
    QFile blocker(w.dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file cannot have children, so creating this folder fails whatever the user's
    // permissions.
    w.log().setLogFolder(w.dir.path() + "/file/logs");  // below a plain file
    QString error;
    EXPECT_FALSE(w.log().setLogToFile(true, &error));
    EXPECT_FALSE(w.log().logToFile());
    EXPECT_FALSE(error.isEmpty());
    // Compared with "1" rather than "0", so that an absent key passes as well.
    EXPECT_NE(w.settings.values.value("Monitor/LogToFile"), "1");
}

}  // namespace
}  // namespace tqm::testing
