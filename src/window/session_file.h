#pragma once

#include <QByteArray>
#include <QFile>
#include <QLockFile>
#include <QString>
#include <memory>

namespace tqm {

// The session's whole monitor log, kept in a file of the session folder while the tool runs
// so that 保存日志… can write out everything since start. Each file has a lock beside it
// (QLockFile: the owner's process id, held with a native lock while it runs), so a later start
// can tell the files of a process that crashed from those of another running instance.
class SessionFile {
  public:
    explicit SessionFile(QString folder);
    ~SessionFile();
    SessionFile(const SessionFile&) = delete;
    SessionFile& operator=(const SessionFile&) = delete;

    // The folder the file is made in (before the first Open).
    void setFolder(const QString& folder) { folder_ = folder; }
    QString folder() const { return folder_; }

    bool isOpen() const { return file_.isOpen(); }
    // A write, a flush or the making of the file failed; nothing is written any more.
    bool failed() const { return failed_; }
    QString error() const { return error_; }
    QString path() const { return path_; }

    // Makes the file, `head` its first bytes. False (and failed) when it cannot be made.
    bool Open(const QByteArray& head);
    // False (and failed) when not every byte was taken.
    bool Write(const QByteArray& bytes);
    // Hands what is buffered to the system; false (and failed) when that fails.
    bool Flush();
    // The end of the session: the file and its lock go.
    void Remove();

    // Removes the session files in `folder` whose owner no longer runs (a crash, a kill);
    // those of running instances stay. Returns how many were removed.
    static int RemoveStale(const QString& folder);

    // Where the session files go: the user's runtime folder ($XDG_RUNTIME_DIR, which only they
    // may enter) when there is one, else the temporary folder, where the names are guessable
    // and Open never follows a link.
    static QString DefaultFolder();

  private:
    void Fail(const QString& why);

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QFile file_;
    QString path_;  // a file opened by its descriptor has no name of its own
    bool failed_ = false;
    QString error_;
};

}  // namespace tqm
