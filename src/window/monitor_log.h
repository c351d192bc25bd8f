#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>

#include "serial/event.h"
#include "window/session_file.h"

namespace tqm {

class Dialogs;
class FileDialogs;
class FormState;
class SettingsStore;

// What the monitor box writes, beyond showing it: the optional time stamp before each line,
// the session's whole log (kept in a temporary file so 保存日志… can write out everything
// since start while the box shows only its last kMonitorLines lines), and the optional
// day-by-day log file in the user's data folder, kept for a number of days.
class MonitorLog {
  public:
    // The box shows at most this many lines; older ones live on only in the files.
    static constexpr int kMonitorLines = 20000;
    // Daily log files older than this many days are removed ([Monitor] KeepLogDays; 0 keeps
    // them all).
    static constexpr int kKeepLogDays = 30;
    using WallClock = std::function<QDateTime()>;

    // What 保存日志… wrote.
    struct Saved {
        bool ok = false;
        qint64 lines = 0;
        // Only the box's lines could be written: the session file had failed (sessionError).
        bool onlyShown = false;
        QString sessionError;
        // Why nothing was saved.
        QString error;
        explicit operator bool() const { return ok; }
    };

    MonitorLog(FormState& form, SettingsStore& settings);
    ~MonitorLog();
    MonitorLog(const MonitorLog&) = delete;
    MonitorLog& operator=(const MonitorLog&) = delete;

    // The window's load: removes the session files that crashed instances left behind and the
    // daily log files older than the days to keep.
    void Start();
    // The window's unload: the session file goes.
    void End();

    // AppendMonitor: the text (with a time stamp before each of its lines when on) and a
    // line break go to the box, the session log and, when on, the log file.
    void Append(const QString& text);
    // CLR: the box is left holding one space; the session log and the log file keep everything.
    void Clear();

    bool timeStamps() const { return timeStamps_; }
    void setTimeStamps(bool on);
    bool logToFile() const { return logToFile_; }
    // Whether logging to a file was on when the tool last changed it (the window turns it on
    // again at load).
    bool storedLogToFile() const;
    // Returns false (and stays off) when the day's file cannot be opened; `error` says why.
    bool setLogToFile(bool on, QString* error = nullptr);
    // The folder of the dated files and the file today's lines go to.
    QString logFolder() const { return folder_; }
    QString logFilePath() const;

    // The days daily log files are kept (0: all).
    int keepLogDays() const;
    // Removes the daily log files older than the days to keep; returns how many.
    int PruneLogFiles();

    // 保存日志…: asks for a path and writes the session's log there, UTF-8 with CR LF line
    // breaks, exactly as the box wrote it. Says which file got how many lines, or why none.
    void SaveLog(FileDialogs& files, Dialogs& dialogs);
    // Writes the session's log to path, replacing a file there only once all is written.
    Saved SaveLogTo(const QString& path);

    // Logging to the file stopped because the file could not be written (path).
    Event<const QString&> LogFileFailed;

    // Seams for tests: the time of the stamps and of the dated file's name, and its folder.
    void setWallClock(WallClock clock) { clock_ = std::move(clock); }
    void setLogFolder(const QString& folder);
    // Where the session file is made (the temporary folder); before the first line.
    void setSessionFolder(const QString& folder) { session_.setFolder(folder); }
    QString sessionFilePath() const { return session_.path(); }

  private:
    QString Stamped(const QString& text, const QDateTime& now) const;
    void WriteSession(const QByteArray& utf8);
    void WriteLogFile(const QByteArray& utf8, const QDateTime& now);
    bool OpenLogFile(const QDate& day, QString* error);
    QString LogFilePathFor(const QDate& day) const;

    FormState& form_;
    SettingsStore& settings_;
    WallClock clock_;
    QString folder_;
    // The box's initial text opens the session log as it opened the box.
    QString initial_;
    SessionFile session_;
    QFile logFile_;
    QDate logDay_;
    bool timeStamps_ = false;
    bool logToFile_ = false;
};

}  // namespace tqm
