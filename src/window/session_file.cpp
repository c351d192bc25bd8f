#include "window/session_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqm {

namespace {

// tqm8lk-session-<process id>-<n>.log and its lock, .lock: the process id keeps instances
// apart, n the sessions of one process (the tests make many).
const QString kPrefix = QStringLiteral("tqm8lk-session-");
const QString kLogSuffix = QStringLiteral(".log");
const QString kLockSuffix = QStringLiteral(".lock");
constexpr int kSessionsPerProcess = 1000;

QString BaseName(qint64 pid, int n) {
    return kPrefix + QString::number(pid) + QLatin1Char('-') + QString::number(n);
}

// A lock whose owner still runs is never taken over, however old it is.
std::unique_ptr<QLockFile> LockFor(const QString& base) {
    auto lock = std::make_unique<QLockFile>(base + kLockSuffix);
    lock->setStaleLockTime(0);
    return lock;
}

}  // namespace

SessionFile::SessionFile(QString folder) : folder_(std::move(folder)) {}

SessionFile::~SessionFile() {
    Remove();
}

void SessionFile::Fail(const QString& why) {
    failed_ = true;
    if (error_.isEmpty())
        error_ = why;
}

bool SessionFile::Open(const QByteArray& head) {
    if (failed_)
        return false;
    if (isOpen())
        return true;
    const qint64 pid = QCoreApplication::applicationPid();
    for (int n = 0; n < kSessionsPerProcess; ++n) {
        const QString base = QDir(folder_).filePath(BaseName(pid, n));
        std::unique_ptr<QLockFile> lock = LockFor(base);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue;  // another session of this process id, a running one
            Fail(QCoreApplication::translate("MonitorLog", "无法创建文件 %1")
                     .arg(QDir::toNativeSeparators(base + kLockSuffix)));
            return false;
        }
        // The lock is ours: a log of that name is left from a process that no longer runs, or
        // is a link someone else placed at the name. Either goes (unlinking a link leaves its
        // target alone), and the log is made new, never opened through a link.
        const QString path = base + kLogSuffix;
        const QByteArray native = QFile::encodeName(path);
        ::unlink(native.constData());
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        path_ = path;
        if (fd < 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            const QString why =
                fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file_.errorString();
            if (fd >= 0)
                ::close(fd);
            Fail(QDir::toNativeSeparators(path) + QStringLiteral(": ") + why);
            lock->unlock();
            return false;
        }
        lock_ = std::move(lock);
        return Write(head);
    }
    Fail(QCoreApplication::translate("MonitorLog", "无法创建文件 %1")
             .arg(QDir::toNativeSeparators(QDir(folder_).filePath(kPrefix + QLatin1Char('*')))));
    return false;
}

bool SessionFile::Write(const QByteArray& bytes) {
    if (failed_ || !isOpen())
        return false;
    if (file_.write(bytes) != bytes.size()) {
        Fail(QDir::toNativeSeparators(path_) + QStringLiteral(": ") + file_.errorString());
        return false;
    }
    return true;
}

bool SessionFile::Flush() {
    if (failed_ || !isOpen())
        return false;
    if (!file_.flush()) {
        Fail(QDir::toNativeSeparators(path_) + QStringLiteral(": ") + file_.errorString());
        return false;
    }
    return true;
}

void SessionFile::Remove() {
    if (isOpen()) {
        file_.close();
        QFile::remove(path_);
    }
    path_.clear();
    // The lock goes last: while it is there no other start takes the name.
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

QString SessionFile::DefaultFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // Only a folder of ours that nobody else may enter: anything else is no better than /tmp.
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return QFile::decodeName(runtime);
    return QDir::tempPath();
}

int SessionFile::RemoveStale(const QString& folder) {
    static const QRegularExpression kName(
        QStringLiteral("^tqm8lk-session-\\d+-\\d+\\.(log|lock)$"));
    const QDir dir(folder);
    QSet<QString> bases;
    for (const QString& name : dir.entryList({kPrefix + QLatin1Char('*')}, QDir::Files)) {
        if (kName.match(name).hasMatch())
            bases.insert(name.left(name.lastIndexOf(QLatin1Char('.'))));
    }
    int removed = 0;
    for (const QString& name : std::as_const(bases)) {
        const QString base = dir.filePath(name);
        // Taking the lock succeeds only when its owner is gone (or it was never made).
        std::unique_ptr<QLockFile> lock = LockFor(base);
        if (!lock->tryLock(0))
            continue;
        if (QFile::remove(base + kLogSuffix))
            ++removed;
        lock->unlock();
    }
    return removed;
}

}  // namespace tqm
