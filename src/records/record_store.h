#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

#include "records/operation_record.h"

namespace tqm {

// Where records go. With no server they are kept in the SQLite file `localPath`. With a server
// they are queued in that file and sent to the PostgreSQL server (Qt's QPSQL driver, libpq);
// the password is never here: libpq takes it from ~/.pgpass or the file PGPASSFILE names.
struct RecordStoreConfig {
    QString localPath;   // the SQLite file
    QString serverHost;  // host name, address or socket folder; empty: no server
    int serverPort = 5432;
    QString database = QStringLiteral("tqm8lk");
    QString user;  // empty: libpq's default (PGUSER, else the login name)
    int connectTimeoutS = 5;
    // Every statement on the server ends by then; over TCP a silent server is given up after
    // `tcpTimeoutS` (libpq's keepalives and tcp_user_timeout).
    int statementTimeoutMs = 10000;
    int tcpTimeoutS = 10;
    // False: Record only queues a record for the server, and a RecordsSender on a thread of its
    // own sends it (the window); true: Record sends at once (the command line).
    bool sendsOnRecord = true;
    // How long a write waits for another process that holds the SQLite file (an import, a
    // second station on the same file) before the record counts as not kept.
    int busyTimeoutMs = 10000;
    bool UsesServer() const { return !serverHost.isEmpty(); }
};

// Which records a query returns; an empty field does not filter.
// Whether a server setting carries a password (a URI's user:password@, a "password=" keyword):
// such a setting is refused, never used and never repeated in a message.
bool ServerSettingHoldsPassword(const RecordStoreConfig& config);

struct RecordFilter {
    ModuleId moduleId;
    QDate from;  // local days, both included
    QDate to;
    std::optional<bool> passed;
    std::optional<OperationKind> kind;
};

// The records of a station: every record is first written to the local file, so none is lost
// while the server cannot be reached; Flush sends what waits, oldest first, and a record the
// server already has (the same id) is stored once. Records come back oldest first.
class RecordStore : public RecordSink {
  public:
    explicit RecordStore(RecordStoreConfig config);
    ~RecordStore() override;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // False with lastError() when the local file cannot be opened or written.
    bool Open();
    // Keeps the record (an empty id is given a new UUID) and, with a server, tries to send it;
    // why it could not be kept in the local file, empty when it was (lastError() then still
    // says when the server could not be reached: the record waits). With a server, a local file
    // that cannot take it (a full disk) does not lose it while the server can: it is sent
    // straight there (sentStraight(), lastError() says why the file did not take it), unless
    // the store must not talk to the server when recording (sendsOnRecord false).
    QString Record(const OperationRecord& record) override;
    // Whether the last Record went to the server without waiting in the local file.
    bool sentStraight() const { return sentStraight_; }
    // Stores each record whose id is not stored yet; the number newly stored, or nullopt.
    std::optional<int> Import(const std::vector<OperationRecord>& records);
    // The same for the JSON lines of `in`, read and stored one line at a time in one
    // transaction, so that memory does not grow with the file: a line that is not a record
    // (lastError() "line N: why; nothing imported") or a store that fails takes back the
    // whole import. With a server that
    // cannot be reached the records wait in the local file, as recorded ones do.
    struct Imported {
        qint64 read = 0;   // records in the file
        qint64 added = 0;  // of them newly stored
        qint64 twice = 0;  // of them an id the file gave before (stored once)
    };
    std::optional<Imported> ImportLines(QIODevice& in);
    // Sends the waiting records; true when none is left waiting.
    bool Flush();
    // Records waiting for the server; always 0 without one.
    int PendingCount();
    // From the server when there is one (after a Flush); nullopt with lastError() when the
    // records cannot be read.
    std::optional<std::vector<OperationRecord>> Query(const RecordFilter& filter);

    const QString& lastError() const { return lastError_; }
    const RecordStoreConfig& config() const { return config_; }

  private:
    bool OpenServer();
    void CloseServer();
    bool Fail(const QString& what, const QString& why);
    // The local file did not take the record (lastError() says why): to the server at once.
    // Empty when the server has it, else both reasons.
    QString SendStraight(const OperationRecord& r);

    RecordStoreConfig config_;
    QString localName_;
    QString serverName_;
    QString lastError_;
    bool sentStraight_ = false;
};

}  // namespace tqm
