#include "config/monitor_log.h"
#include "config/control_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include "config/dialogs.h"
#include "config/file_dialogs.h"
#include "config/form_state.h"
#include "config/settings_store.h"

namespace tqm {

namespace {

const QString kSection = QStringLiteral("Monitor");
const QString kTimeStampsKey = QStringLiteral("TimeStamps");
const QString kLogToFileKey = QStringLiteral("LogToFile");
const QString kLineBreak = QStringLiteral("\r\n");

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
      initial_(form.text(names::kTxtMonitor)) {
    form_.setLineLimit(names::kTxtMonitor, kMonitorLines);
    timeStamps_ = IsOn(settings_.GetSetting(kSection, kTimeStampsKey, QStringLiteral("0")));
    // Logging to a file is switched on only when asked (setLogToFile, or the stored choice via
    // RestoreLogToFile at load), so a window that only exists in a test writes no file.
}

MonitorLog::~MonitorLog() = default;

void MonitorLog::setTimeStamps(bool on) {
    timeStamps_ = on;
    settings_.SaveSetting(kSection, kTimeStampsKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool MonitorLog::storedLogToFile() const {
    return IsOn(settings_.GetSetting(kSection, kLogToFileKey, QStringLiteral("0")));
}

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
    if (logToFile_ && !OpenLogFile(clock_().date(), nullptr))
        logToFile_ = false;
}

QString MonitorLog::logFilePath() const {
    return LogFilePathFor(logDay_.isValid() ? logDay_ : clock_().date());
}

QString MonitorLog::LogFilePathFor(const QDate& day) const {
    return folder_ + QStringLiteral("/tqm8lk-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

bool MonitorLog::OpenLogFile(const QDate& day, QString* error) {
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
    if (!logFile_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = QDir::toNativeSeparators(path) + kLineBreak + logFile_.errorString();
        return false;
    }
    logDay_ = day;
    return true;
}

QString MonitorLog::Stamped(const QString& text, const QDateTime& now) const {
    if (!timeStamps_)
        return text;
    const QString stamp = now.time().toString(QStringLiteral("hh:mm:ss.zzz "));
    QStringList lines = text.split(kLineBreak);
    for (QString& line : lines)
        line.prepend(stamp);
    return lines.join(kLineBreak);
}

void MonitorLog::Append(const QString& text) {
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

void MonitorLog::WriteSession(const QByteArray& utf8) {
    if (sessionFailed_)
        return;
    if (!session_) {
        session_ = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                    QStringLiteral("/tqm8lk-session-XXXXXX.log"));
        if (!session_->open()) {
            session_.reset();
            sessionFailed_ = true;
            return;
        }
        session_->write(initial_.toUtf8());
    }
    if (session_->write(utf8) != utf8.size())
        sessionFailed_ = true;
}

void MonitorLog::WriteLogFile(const QByteArray& utf8, const QDateTime& now) {
    // A new day starts a new file; a line is written and flushed at once, so a crash or a
    // power cut loses nothing that was shown.
    if (now.date() != logDay_ && !OpenLogFile(now.date(), nullptr)) {
        logToFile_ = false;
        LogFileFailed.raise(LogFilePathFor(now.date()));
        return;
    }
    if (logFile_.write(utf8) != utf8.size() || !logFile_.flush()) {
        logFile_.close();
        logToFile_ = false;
        LogFileFailed.raise(logFile_.fileName());
    }
}

bool MonitorLog::SaveLogTo(const QString& path, QString* error) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    if (sessionFailed_ || !session_) {
        // Nothing was appended yet (or the temporary file could not be written): what the box
        // shows is all there is.
        const QByteArray shown = (session_ ? form_.text(names::kTxtMonitor) : initial_).toUtf8();
        if (out.write(shown) != shown.size()) {
            if (error)
                *error = out.errorString();
            return false;
        }
        return true;
    }
    session_->flush();
    QFile in(session_->fileName());
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (out.write(chunk) != chunk.size()) {
            if (error)
                *error = out.errorString();
            return false;
        }
    }
    if (!out.flush()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

void MonitorLog::SaveLog(FileDialogs& files, Dialogs& dialogs) {
    const QString suggested = QDir::homePath() + QStringLiteral("/tqm8lk-") +
                              clock_().toString(QStringLiteral("yyyy-MM-dd-hhmmss")) +
                              QStringLiteral(".log");
    const QString path =
        files.SaveFileName(QCoreApplication::translate("MonitorLog", "保存日志"), suggested,
                           QCoreApplication::translate("MonitorLog", "日志文件 (*.log *.txt)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveLogTo(path, &error))
        dialogs.Show(Dialogs::Icon::Warning,
                     QCoreApplication::translate("MonitorLog", "日志保存失败!") + kLineBreak +
                         QDir::toNativeSeparators(path) + kLineBreak + error);
}

}  // namespace tqm
