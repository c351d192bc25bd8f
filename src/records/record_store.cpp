#include "records/record_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>
#include <utility>

#include "records/record_json.h"

namespace tqm {

namespace {

// One table, the same in SQLite and PostgreSQL: the columns a query filters on, and the whole
// record as JSON. Times compare as text: UTC, fixed width. The module's id is the number
// `module_number`; `module_id` is its text, which files of older versions hold as hex.
const char* const kCreateRecords =
    "CREATE TABLE IF NOT EXISTS records (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
    "module_id TEXT NOT NULL, station TEXT NOT NULL, operator TEXT NOT NULL, "
    "started_utc TEXT NOT NULL, passed INTEGER NOT NULL, record TEXT NOT NULL, "
    "module_number INTEGER)";
const char* const kCreateModuleIndex =
    "CREATE INDEX IF NOT EXISTS records_module_number ON records (module_number)";
const char* const kCreateStartedIndex =
    "CREATE INDEX IF NOT EXISTS records_started ON records (started_utc)";
// What waits for the server, in the order it was kept.
const char* const kCreateOutbox =
    "CREATE TABLE IF NOT EXISTS outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
    "id TEXT NOT NULL UNIQUE, record TEXT NOT NULL)";
const char* const kInsertRecord =
    "INSERT INTO records (id, kind, module_id, station, operator, started_utc, passed, record, "
    "module_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING";

// 10:00 at UTC+2 is written as 08:00:00.000Z. Query builds its bounds here too; the SQL comparison
// holds only while both sides share this format.
QString UtcText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString JsonText(const OperationRecord& r) {
    return QString::fromUtf8(QJsonDocument(RecordToJson(r)).toJson(QJsonDocument::Compact));
}

// libpq's messages run over several lines; an error is told on one.
QString ErrorText(const QSqlError& e) {
    const QString text = e.text().simplified();
    // Never empty, because Query takes an empty reason as success.
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

bool Exec(QSqlDatabase& db, const char* sql, QString& why) {
    QSqlQuery q(db);
    if (q.exec(QLatin1String(sql)))
        return true;
    why = ErrorText(q.lastError());
    return false;
}

// Qt binds a null QString as SQL NULL; a record's blank text is an empty one.
QString NotNull(const QString& text) {
    // The text columns are NOT NULL, so a bound NULL would make the insert fail.
    return text.isNull() ? QStringLiteral("") : text;
}

// Inserts unless the id is there; the number of rows it added (0 or 1), or -1.
int InsertRecord(QSqlDatabase& db, const OperationRecord& r, QString& why) {
    QSqlQuery q(db);
    q.prepare(QLatin1String(kInsertRecord));
    q.addBindValue(r.id);
    q.addBindValue(OperationKindName(r.kind));
    q.addBindValue(NotNull(ModuleIdText(r.moduleId)));
    q.addBindValue(NotNull(r.station));
    q.addBindValue(NotNull(r.operatorName));
    q.addBindValue(UtcText(r.started));
    q.addBindValue(r.passed ? 1 : 0);
    q.addBindValue(JsonText(r));
    q.addBindValue(r.moduleId ? QVariant(int(*r.moduleId)) : QVariant(QMetaType(QMetaType::Int)));
    if (!q.exec()) {
        why = ErrorText(q.lastError());
        return -1;
    }
    return q.numRowsAffected() > 0 ? 1 : 0;
}

// A records table of an older version has no `module_number` and its ids are hex text: the
// column is added and filled from the text once. Rows that an older version still adds to a
// shared server later are found by their text too (Query).
bool MigrateModuleNumbers(QSqlDatabase& db, QString& why) {
    if (db.record(QStringLiteral("records")).contains(QStringLiteral("module_number")))
        return true;
    if (!db.transaction()) {
        why = ErrorText(db.lastError());
        return false;
    }
    bool ok = Exec(db, "ALTER TABLE records ADD COLUMN module_number INTEGER", why);
    // On a shared server a station's user may only read and insert: say what its owner must do,
    // rather than leave every later send failing with the database's bare words.
    if (!ok)
        why = QStringLiteral(
                  "the records table is of an older version and cannot be changed by "
                  "this user (%1); let its owner run: ALTER TABLE records ADD COLUMN "
                  "module_number INTEGER")
                  .arg(why);
    std::vector<std::pair<QString, int>> numbers;
    if (ok) {
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("SELECT id, module_id FROM records WHERE module_id <> ''"));
        if (!ok)
            why = ErrorText(q.lastError());
        while (ok && q.next()) {
            ModuleId id;
            if (ModuleIdFromJson(q.value(1).toString(), id) && id)
                numbers.emplace_back(q.value(0).toString(), int(*id));
        }
    }
    for (const auto& [rowId, number] : numbers) {
        if (!ok)
            break;
        QSqlQuery u(db);
        u.prepare(QStringLiteral("UPDATE records SET module_number = ? WHERE id = ?"));
        u.addBindValue(number);
        u.addBindValue(rowId);
        ok = u.exec();
        if (!ok)
            why = ErrorText(u.lastError());
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        why = ErrorText(db.lastError());
        return false;
    }
    return Exec(db, kCreateModuleIndex, why);
}

// Queues a record for the server unless its id waits already; rows added (0 or 1), or -1.
int InsertWaiting(QSqlDatabase& db, const OperationRecord& r, QString& why) {
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO outbox (id, record) VALUES (?, ?) "
                       "ON CONFLICT (id) DO NOTHING"));
    q.addBindValue(r.id);
    q.addBindValue(JsonText(r));
    if (!q.exec()) {
        why = ErrorText(q.lastError());
        return -1;
    }
    return q.numRowsAffected() > 0 ? 1 : 0;
}

// Text that is not JSON gives an empty object, so RecordFromJson alone decides whether there is a
// record. Its reason is dropped.
std::optional<OperationRecord> FromJsonText(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QString why;
    return RecordFromJson(doc.object(), why);
}

bool HoldsPassword(const QString& text) {
    if (text.contains(QLatin1String("password"), Qt::CaseInsensitive))
        return true;
    // postgresql://user:secret@host/db: a colon in the part before the '@' of the authority.
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    return at > from && text.mid(from, at - from).contains(QLatin1Char(':'));
}

}  // namespace

bool ServerSettingHoldsPassword(const RecordStoreConfig& c) {
    return HoldsPassword(c.serverHost) || HoldsPassword(c.database) || HoldsPassword(c.user);
}

// Qt registers connections by name for the whole process; the UUIDs keep two stores from taking
// over each other's. Nothing is opened until it is needed.
RecordStore::RecordStore(RecordStoreConfig config)
    : config_(std::move(config)),
      localName_(QStringLiteral("tqm8lk-records-local-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces)),
      serverName_(QStringLiteral("tqm8lk-records-server-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// Does not flush: what still waits stays in the outbox file.
RecordStore::~RecordStore() {
    CloseServer();
    if (QSqlDatabase::contains(localName_)) {
        // The false stops Qt from opening the connection just to close it. The temporary handle
        // dies with this statement, before the removal.
        QSqlDatabase::database(localName_, false).close();
        QSqlDatabase::removeDatabase(localName_);
    }
}

// Returns false so that a bool method can set the reason and return in one statement. A later
// success does not clear lastError_.
bool RecordStore::Fail(const QString& what, const QString& why) {
    lastError_ = what + QStringLiteral(": ") + why;
    return false;
}

bool RecordStore::Open() {
    if (config_.UsesServer() && ServerSettingHoldsPassword(config_))
        return Fail(QStringLiteral("records server"),
                    QStringLiteral("the settings' [Records] hold a password, which is refused: "
                                   "put it in ~/.pgpass (host:port:database:user:password, mode "
                                   "0600) and leave it out of Server, Database and User"));
    if (QSqlDatabase::contains(localName_) && QSqlDatabase::database(localName_, false).isOpen())
        return true;
    QSqlDatabase db = QSqlDatabase::contains(localName_)
                          ? QSqlDatabase::database(localName_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), localName_);
    if (!db.isValid())
        return Fail(QStringLiteral("records file"),
                    QStringLiteral("Qt's SQLite driver is missing"));
    QDir().mkpath(QFileInfo(config_.localPath).absolutePath());
    db.setDatabaseName(config_.localPath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(config_.busyTimeoutMs));
    if (!db.open())
        return Fail(config_.localPath, ErrorText(db.lastError()));
    QString why;
    const char* table = config_.UsesServer() ? kCreateOutbox : kCreateRecords;
    if (!Exec(db, table, why) || (!config_.UsesServer() && (!MigrateModuleNumbers(db, why) ||
                                                            !Exec(db, kCreateModuleIndex, why) ||
                                                            !Exec(db, kCreateStartedIndex, why))))
        return Fail(config_.localPath, why);
    return true;
}

bool RecordStore::OpenServer() {
    if (QSqlDatabase::contains(serverName_) && QSqlDatabase::database(serverName_, false).isOpen())
        return true;
    const QString where = QStringLiteral("records server %1").arg(config_.serverHost);
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::contains(serverName_)
                              ? QSqlDatabase::database(serverName_, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), serverName_);
        if (!db.isValid())
            return Fail(where, QStringLiteral("Qt's PostgreSQL driver (QPSQL) is missing"));
        db.setHostName(config_.serverHost);
        db.setPort(config_.serverPort);
        db.setDatabaseName(config_.database);
        db.setUserName(config_.user);
        // Every call has an end: the connection's set-up, a TCP peer that goes silent
        // (keepalives after 2 s idle, every second, 3 lost; unacknowledged data after
        // tcpTimeoutS), and each statement (statement_timeout, set below).
        db.setConnectOptions(
            QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=2;"
                           "keepalives_interval=1;keepalives_count=3;tcp_user_timeout=%2")
                .arg(config_.connectTimeoutS)
                .arg(config_.tcpTimeoutS * 1000));
        const QByteArray statementTimeout =
            QStringLiteral("SET statement_timeout = %1").arg(config_.statementTimeoutMs).toLatin1();
        if (!db.open())
            why = ErrorText(db.lastError());
        else if (Exec(db, statementTimeout.constData(), why) &&
                 (db.tables().contains(QStringLiteral("records"))
                      ? MigrateModuleNumbers(db, why)
                      : (Exec(db, kCreateRecords, why) && Exec(db, kCreateModuleIndex, why) &&
                         Exec(db, kCreateStartedIndex, why))))
            // Made once, by whoever may: a station's user then needs only to read and insert.
            return true;
    }
    CloseServer();
    return Fail(where, why);
}

// Does nothing without a connection, so error paths may call it in any state. Callers must first
// let go of their QSqlDatabase and QSqlQuery objects for it.
void RecordStore::CloseServer() {
    if (QSqlDatabase::contains(serverName_)) {
        QSqlDatabase::database(serverName_, false).close();
        QSqlDatabase::removeDatabase(serverName_);
    }
}

QString RecordStore::Record(const OperationRecord& record) {
    OperationRecord r = record;
    if (r.id.isEmpty())
        r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    lastError_.clear();
    sentStraight_ = false;
    if (!Open()) {
        const bool refused = config_.UsesServer() && ServerSettingHoldsPassword(config_);
        return config_.UsesServer() && !refused ? SendStraight(r) : lastError_;
    }
    QSqlDatabase db = QSqlDatabase::database(localName_, false);
    QString why;
    if (!config_.UsesServer()) {
        if (InsertRecord(db, r, why) < 0)
            Fail(config_.localPath, why);
        return lastError_;
    }
    if (InsertWaiting(db, r, why) < 0) {
        Fail(config_.localPath, why);
        return SendStraight(r);
    }
    if (config_.sendsOnRecord)
        Flush();
    return QString();
}

QString RecordStore::SendStraight(const OperationRecord& r) {
    // The window's store never talks to the server on its own thread: there the record is lost
    // as the local file's failure says.
    if (!config_.sendsOnRecord)
        return lastError_;
    const QString local = lastError_;
    if (OpenServer()) {
        QString why;
        bool sent = false;
        {
            QSqlDatabase server = QSqlDatabase::database(serverName_, false);
            sent = InsertRecord(server, r, why) >= 0;
        }
        if (sent) {
            lastError_ = local;
            sentStraight_ = true;
            return QString();
        }
        CloseServer();
        Fail(QStringLiteral("records server %1").arg(config_.serverHost), why);
    }
    lastError_ = local + QStringLiteral("; ") + lastError_;
    return lastError_;
}

std::optional<int> RecordStore::Import(const std::vector<OperationRecord>& records) {
    if (!Open())
        return std::nullopt;
    // A flush with nothing waiting opens no connection: the import opens it itself.
    if (config_.UsesServer() && (!Flush() || !OpenServer())) {
        // Not lost: they wait with the others.
        const QString why = lastError_;
        for (const OperationRecord& r : records)
            Record(r);
        lastError_ = why + QStringLiteral("; the records wait in %1").arg(config_.localPath);
        return std::nullopt;
    }
    int added = 0;
    QString why;
    {
        QSqlDatabase db =
            QSqlDatabase::database(config_.UsesServer() ? serverName_ : localName_, false);
        db.transaction();
        for (const OperationRecord& r : records) {
            const int n = InsertRecord(db, r, why);
            if (n < 0) {
                db.rollback();
                added = -1;
                break;
            }
            added += n;
        }
        if (added >= 0 && !db.commit()) {
            why = ErrorText(db.lastError());
            added = -1;
        }
    }
    if (added >= 0)
        return added;
    if (config_.UsesServer())
        CloseServer();
    Fail(config_.UsesServer() ? config_.serverHost : config_.localPath, why);
    return std::nullopt;
}

std::optional<RecordStore::Imported> RecordStore::ImportLines(QIODevice& in) {
    if (!Open())
        return std::nullopt;
    const bool toServer = config_.UsesServer() && Flush() && OpenServer();
    const QString unreachable = config_.UsesServer() && !toServer ? lastError_ : QString();
    const QString where = toServer ? config_.serverHost : config_.localPath;
    Imported done;
    QString why;
    bool ok = true;
    bool badLine = false;
    {
        QSqlDatabase db = QSqlDatabase::database(toServer ? serverName_ : localName_, false);
        if (!db.transaction()) {
            why = ErrorText(db.lastError());
            ok = false;
        }
        // The file's ids so far, on the database's side, so that memory stays flat: an id
        // given twice in the file is told apart from one kept before.
        ok = ok &&
             Exec(db, "CREATE TEMP TABLE IF NOT EXISTS import_ids (id TEXT PRIMARY KEY)", why) &&
             Exec(db, "DELETE FROM import_ids", why);
        qint64 number = 0;
        while (ok && !in.atEnd()) {
            const QByteArray line = in.readLine();
            ++number;
            QString bad;
            const std::optional<OperationRecord> r = ParseRecordLine(line, number, bad);
            if (!bad.isEmpty()) {
                why = bad;
                badLine = true;
                ok = false;
                break;
            }
            if (!r)
                continue;
            ++done.read;
            {
                QSqlQuery seen(db);
                seen.prepare(QStringLiteral(
                    "INSERT INTO import_ids (id) VALUES (?) ON CONFLICT (id) DO NOTHING"));
                seen.addBindValue(r->id);
                if (!seen.exec()) {
                    why = ErrorText(seen.lastError());
                    ok = false;
                    break;
                }
                if (seen.numRowsAffected() == 0)
                    ++done.twice;
            }
            const int n = config_.UsesServer() && !toServer ? InsertWaiting(db, *r, why)
                                                            : InsertRecord(db, *r, why);
            if (n < 0)
                ok = false;
            else
                done.added += n;
        }
        if (!ok)
            db.rollback();
        else if (!db.commit()) {
            why = ErrorText(db.lastError());
            ok = false;
        }
    }
    if (!ok) {
        if (toServer && !badLine)
            CloseServer();
        // A bad line is the file's: the caller names the file.
        lastError_ = (badLine ? why : where + QStringLiteral(": ") + why) +
                     QStringLiteral("; nothing imported");
        return std::nullopt;
    }
    if (!unreachable.isEmpty()) {
        lastError_ =
            unreachable + QStringLiteral("; the records wait in %1").arg(config_.localPath);
        return std::nullopt;
    }
    return done;
}

bool RecordStore::Flush() {
    if (!config_.UsesServer())
        return true;
    if (!Open())
        return false;
    QSqlDatabase local = QSqlDatabase::database(localName_, false);
    // The outbox is read in full first, so the SELECT is finished before the loop deletes from the
    // same table.
    std::vector<std::pair<qlonglong, QString>> waiting;
    {
        QSqlQuery q(local);
        if (!q.exec(QStringLiteral("SELECT seq, record FROM outbox ORDER BY seq")))
            return Fail(config_.localPath, ErrorText(q.lastError()));
        while (q.next())
            waiting.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
    }
    if (waiting.empty())
        return true;
    if (!OpenServer())
        return false;
    // Stops at the first failure to keep the order: if the second of three is refused, the first
    // is gone from the outbox and the other two still wait.
    for (const auto& [seq, json] : waiting) {
        if (const std::optional<OperationRecord> r = FromJsonText(json)) {
            QString why;
            bool sent = false;
            {
                QSqlDatabase server = QSqlDatabase::database(serverName_, false);
                sent = InsertRecord(server, *r, why) >= 0;
            }
            if (!sent) {
                // The server went away or refused: the record stays waiting, and the next
                // flush opens a new connection.
                CloseServer();
                return Fail(QStringLiteral("records server %1").arg(config_.serverHost), why);
            }
        }
        // Sent (or, never, unreadable): it waits no more. Were this delete lost, the next flush
        // sends the record again and the server keeps it once.
        QSqlQuery done(local);
        done.prepare(QStringLiteral("DELETE FROM outbox WHERE seq = ?"));
        done.addBindValue(seq);
        if (!done.exec())
            return Fail(config_.localPath, ErrorText(done.lastError()));
    }
    return true;
}

// A 0 can also mean that the local file could not be opened or read.
int RecordStore::PendingCount() {
    if (!config_.UsesServer() || !Open())
        return 0;
    QSqlQuery q(QSqlDatabase::database(localName_, false));
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM outbox")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

std::optional<std::vector<OperationRecord>> RecordStore::Query(const RecordFilter& filter) {
    if (!Open())
        return std::nullopt;
    if (config_.UsesServer() && (!Flush() || !OpenServer()))
        return std::nullopt;
    QString sql = QStringLiteral("SELECT record FROM records WHERE 1 = 1");
    QVariantList values;
    if (filter.moduleId) {
        // A row an older version wrote has no number, only hex text, padded or not.
        const int id = *filter.moduleId;
        sql += QStringLiteral(
            " AND (module_number = ? OR (module_number IS NULL AND module_id IN (?, ?)))");
        values << id << QString::number(id, 16).toUpper()
               << QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
    }
    if (filter.from.isValid()) {
        sql += QStringLiteral(" AND started_utc >= ?");
        values << UtcText(filter.from.startOfDay());
    }
    if (filter.to.isValid()) {
        sql += QStringLiteral(" AND started_utc < ?");
        values << UtcText(filter.to.addDays(1).startOfDay());
    }
    if (filter.passed) {
        sql += QStringLiteral(" AND passed = ?");
        values << (*filter.passed ? 1 : 0);
    }
    if (filter.kind) {
        sql += QStringLiteral(" AND kind = ?");
        values << OperationKindName(*filter.kind);
    }
    sql += QStringLiteral(" ORDER BY started_utc, id");
    std::vector<OperationRecord> found;
    QString why;
    {
        QSqlQuery q(QSqlDatabase::database(config_.UsesServer() ? serverName_ : localName_, false));
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            why = ErrorText(q.lastError());
        while (q.next()) {
            if (std::optional<OperationRecord> r = FromJsonText(q.value(0).toString()))
                found.push_back(*r);
        }
    }
    if (why.isEmpty())
        return found;
    if (config_.UsesServer())
        CloseServer();
    Fail(config_.UsesServer() ? config_.serverHost : config_.localPath, why);
    return std::nullopt;
}

}  // namespace tqm
