#include "window/monitor_log.h"
#include "window/control_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include "settings/settings_store.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"
#include "window/form_state.h"

namespace tqm {

namespace {

const QString kSection = QStringLiteral("Monitor");
const QString kTimeStampsKey = QStringLiteral("TimeStamps");
const QString kLogToFileKey = QStringLiteral("LogToFile");
const QString kKeepLogDaysKey = QStringLiteral("KeepLogDays");
// LogFilePathFor builds names from this prefix, the suffix and the date format, and PruneLogFiles
// takes them apart with the same three. After a change here, files named the old way no longer
// match and are not pruned.
const QString kLogFilePrefix = QStringLiteral("tqm8lk-");
const QString kLogFileSuffix = QStringLiteral(".log");
const QString kLogFileDate = QStringLiteral("yyyy-MM-dd");
const QString kLineBreak = QStringLiteral("\r\n");

// Only "1", with blanks around it ignored, counts as on; "true", "2" or an empty value reads as
// off.
bool IsOn(const QString& stored) {
    return stored.trimmed() == QLatin1String("1");
}

QString DefaultFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return (data.isEmpty() ? QDir::homePath() : data) + QStringLiteral("/logs");
}

}  // namespace

MonitorLog::MonitorLog(FormState& form, SettingsStore& settings)
    : form_(form),
      settings_(settings),
      clock_([] { return QDateTime::currentDateTime(); }),
      folder_(DefaultFolder()),
      initial_(form.text(names::kTxtMonitor)),
      session_(SessionFile::DefaultFolder()) {
    form_.setLineLimit(names::kTxtMonitor, kMonitorLines);
    timeStamps_ = IsOn(settings_.GetSetting(kSection, kTimeStampsKey, QStringLiteral("0")));
    // Logging to a file is switched on only when asked (setLogToFile, or the stored choice via
    // RestoreLogToFile at load), so a window that only exists in a test writes no file.
}

MonitorLog::~MonitorLog() = default;

void MonitorLog::Start() {
    SessionFile::RemoveStale(session_.folder());
    PruneLogFiles();
}

void MonitorLog::End() {
    session_.Remove();
}

// Text that is no number and negative numbers fall back to kKeepLogDays, so "abc" and "-5" both
// give 30. A stored 0 is passed on and means that nothing is pruned.
int MonitorLog::keepLogDays() const {
    bool ok = false;
    const int days = settings_.GetSetting(kSection, kKeepLogDaysKey, QString::number(kKeepLogDays))
                         .trimmed()
                         .toInt(&ok);
    return ok && days >= 0 ? days : kKeepLogDays;
}

int MonitorLog::PruneLogFiles() {
    const int days = keepLogDays();
    if (days == 0)
        return 0;
    // Today's file counts as one of the days kept.
    const QDate oldestKept = clock_().date().addDays(1 - days);
    // With 30 days kept, on the 31st of a month the sum is 1 - 30 = -29 days, so files from the
    // 2nd on stay and the 1st goes. With 1 day kept only today's stays.
    const QDir dir(folder_);
    int removed = 0;
    for (const QString& name :
         dir.entryList({kLogFilePrefix + QLatin1Char('*') + kLogFileSuffix}, QDir::Files)) {
        // In a daily name the prefix takes 7 characters and the suffix 4, so 21 - 7 - 4 = 10 are
        // left for the date. The name SaveLog suggests also carries a time; its middle part does
        // not parse as a date, so such a file is kept.
        const QString dated = name.mid(kLogFilePrefix.size(),
                                       name.size() - kLogFilePrefix.size() - kLogFileSuffix.size());
        const QDate day = QDate::fromString(dated, kLogFileDate);
        // Only the tool's own dated files: a saved log in the same folder stays.
        if (day.isValid() && day < oldestKept && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

void MonitorLog::setTimeStamps(bool on) {
    timeStamps_ = on;
    settings_.SaveSetting(kSection, kTimeStampsKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool MonitorLog::storedLogToFile() const {
    return IsOn(settings_.GetSetting(kSection, kLogToFileKey, QStringLiteral("0")));
}

// The choice is stored only after the file has opened, so a failed attempt to switch on leaves the
// setting as it was. Switching off always succeeds and forgets the day.
bool MonitorLog::setLogToFile(bool on, QString* error) {
    if (!on) {
        logFile_.close();
        logDay_ = QDate();
        logToFile_ = false;
        settings_.SaveSetting(kSection, kLogToFileKey, QStringLiteral("0"));
        return true;
    }
    if (!OpenLogFile(clock_().date(), error))
        return false;
    logToFile_ = true;
    settings_.SaveSetting(kSection, kLogToFileKey, QStringLiteral("1"));
    return true;
}

void MonitorLog::setLogFolder(const QString& folder) {
    folder_ = folder;
    // While logging is on, the file in the new folder is opened at once. If that fails, logging
    // stops without raising LogFileFailed, and the stored choice is not touched.
    if (logToFile_ && !OpenLogFile(clock_().date(), nullptr))
        logToFile_ = false;
}

QString MonitorLog::logFilePath() const {
    return LogFilePathFor(logDay_.isValid() ? logDay_ : clock_().date());
}

QString MonitorLog::LogFilePathFor(const QDate& day) const {
    return folder_ + QLatin1Char('/') + kLogFilePrefix + day.toString(kLogFileDate) +
           kLogFileSuffix;
}

bool MonitorLog::OpenLogFile(const QDate& day, QString* error) {
    // The old file is closed and its day forgotten before anything can fail, so logDay_ is valid
    // only while it matches a file that was opened. WriteLogFile relies on this to see when it
    // must open one.
    logFile_.close();
    logDay_ = QDate();
    const QString path = LogFilePathFor(day);
    if (!QDir().mkpath(folder_)) {
        if (error)
            *error = QCoreApplication::translate("MonitorLog", "无法创建文件夹 %1")
                         .arg(QDir::toNativeSeparators(folder_));
        return false;
    }
    logFile_.setFileName(path);
    // Append mode lets a restart on the same day continue that day's file instead of emptying it.
    // Text mode is left out because the lines already carry CR LF.
    if (!logFile_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = QDir::toNativeSeparators(path) + kLineBreak + logFile_.errorString();
        return false;
    }
    logDay_ = day;
    // A tool left running for weeks drops the old days as it starts a new one.
    PruneLogFiles();
    return true;
}

QString MonitorLog::Stamped(const QString& text, const QDateTime& now) const {
    if (!timeStamps_)
        return text;
    const QString stamp = now.time().toString(QStringLiteral("hh:mm:ss.zzz "));
    // Only CR LF separates lines here: "A\r\nB" gets two stamps, while a lone "\n" stays inside
    // its line. A text that ends in a break gets a last line holding just the stamp, and an empty
    // text gives one stamp.
    QStringList lines = text.split(kLineBreak);
    for (QString& line : lines)
        line.prepend(stamp);
    return lines.join(kLineBreak);
}

void MonitorLog::Append(const QString& text) {
    // One clock reading serves both the stamp and the choice of daily file, so a line written
    // around midnight lands in the file of the day it is stamped with.
    const QDateTime now = clock_();
    const QString line = Stamped(text, now) + kLineBreak;
    form_.AppendText(names::kTxtMonitor, line);
    const QByteArray utf8 = line.toUtf8();
    WriteSession(utf8);
    if (logToFile_)
        WriteLogFile(utf8, now);
}

void MonitorLog::Clear() {
    form_.setText(names::kTxtMonitor, QStringLiteral(" "));
    // The space is in the box, and the next line follows it there: so it does in the log.
    WriteSession(QByteArrayLiteral(" "));
    if (logToFile_)
        WriteLogFile(QByteArrayLiteral(" "), clock_());
}

// The session file is created with the first write, headed by the box's initial text. Until then
// SaveLogTo writes initial_ itself. Once the session has failed, later lines skip it.
void MonitorLog::WriteSession(const QByteArray& utf8) {
    if (session_.failed())
        return;
    if (!session_.isOpen() && !session_.Open(initial_.toUtf8()))
        return;
    session_.Write(utf8);
}

void MonitorLog::WriteLogFile(const QByteArray& utf8, const QDateTime& now) {
    // A new day starts a new file; a line is written and flushed at once, so a crash or a
    // power cut loses nothing that was shown.
    if (now.date() != logDay_ && !OpenLogFile(now.date(), nullptr)) {
        // Logging goes off for this run but the stored choice stays "1", so the next load tries
        // again. The line itself is already in the box, since Append writes there first.
        logToFile_ = false;
        LogFileFailed.raise(LogFilePathFor(now.date()));
        return;
    }
    // A short write and a failed flush count alike as failure, because buffered bytes may be
    // refused only when they are flushed.
    if (logFile_.write(utf8) != utf8.size() || !logFile_.flush()) {
        logFile_.close();
        logToFile_ = false;
        LogFileFailed.raise(logFile_.fileName());
    }
}

MonitorLog::Saved MonitorLog::SaveLogTo(const QString& path) {
    Saved saved;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        saved.error = out.errorString();
        return saved;
    }
    auto put = [&](const QByteArray& bytes) {
        if (out.write(bytes) != bytes.size())
            return false;
        // Counting the single byte '\n' stays right even when a chunk ends between CR and LF. A
        // last line without a break is not counted.
        saved.lines += bytes.count('\n');
        return true;
    };
    bool written = true;
    // The file is read back through a second handle, so buffered lines must be flushed first or
    // they would be absent from the copy.
    if (session_.isOpen() && session_.Flush()) {
        QFile in(session_.path());
        if (!in.open(QIODevice::ReadOnly)) {
            saved.error =
                QDir::toNativeSeparators(in.fileName()) + QStringLiteral(": ") + in.errorString();
            // Cancelling discards the temporary output, so a file already at the path keeps its
            // content.
            out.cancelWriting();
            return saved;
        }
        while (written && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
                saved.error = QDir::toNativeSeparators(in.fileName()) + QStringLiteral(": ") +
                              in.errorString();
                out.cancelWriting();
                return saved;
            }
            written = put(chunk);
        }
    } else if (session_.failed()) {
        // Everything since start is lost with the session file: the box's last lines are all
        // there is, and the user is told so.
        saved.onlyShown = true;
        saved.sessionError = session_.error();
        written = put(form_.text(names::kTxtMonitor).toUtf8());
    } else {
        // Nothing was appended yet: the box holds its initial text.
        written = put(initial_.toUtf8());
    }
    // commit() flushes, closes and only then puts the file in the place of an older one.
    if (!written || !out.commit()) {
        saved.error = out.errorString();
        // Lines counted on the way never reached the target, so the count goes back to 0. When a
        // write failed, commit() is skipped and QSaveFile drops its temporary file on destruction.
        saved.lines = 0;
        return saved;
    }
    saved.ok = true;
    return saved;
}

void MonitorLog::SaveLog(FileDialogs& files, Dialogs& dialogs) {
    const QString suggested = QDir::homePath() + QLatin1Char('/') + kLogFilePrefix +
                              clock_().toString(QStringLiteral("yyyy-MM-dd-hhmmss")) +
                              kLogFileSuffix;
    const QString path =
        files.SaveFileName(QCoreApplication::translate("MonitorLog", "保存日志"), suggested,
                           QCoreApplication::translate("MonitorLog", "日志文件 (*.log *.txt)"));
    if (path.isEmpty())
        return;
    const Saved saved = SaveLogTo(path);
    const QString where = QDir::toNativeSeparators(path);
    if (!saved) {
        dialogs.Show(Dialogs::Icon::Warning,
                     QCoreApplication::translate("MonitorLog", "日志保存失败!") + kLineBreak +
                         where + kLineBreak + saved.error);
        return;
    }
    QString text = QCoreApplication::translate("MonitorLog", "日志已保存: %1 行").arg(saved.lines) +
                   kLineBreak + where;
    if (saved.onlyShown)
        text += kLineBreak +
                QCoreApplication::translate("MonitorLog",
                                            "会话记录文件出错, 只保存了监视框中的最后几行:") +
                kLineBreak + saved.sessionError;
    dialogs.Show(saved.onlyShown ? Dialogs::Icon::Warning : Dialogs::Icon::Information, text);
}

}  // namespace tqm
