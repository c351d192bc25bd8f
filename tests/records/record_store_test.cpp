// The records store on its own SQLite file: kept once by id, queried by module, date, outcome
// and kind, exported as CSV and JSON lines, and JSON lines imported.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include "records/iso_time.h"
#include "records/record_csv.h"
#include "records/record_json.h"
#include "records/record_store.h"
#include "records/record_view.h"
#include "tests/records/record_samples.h"
#include "tests/support/full_disk.h"

namespace tqm::test {
namespace {

// A query that failed has no value and gives an empty list here, so tests that must tell failure
// from no match check the optional itself.
QStringList Ids(const std::optional<std::vector<OperationRecord>>& records) {
    QStringList ids;
    for (const OperationRecord& r : records.value_or(std::vector<OperationRecord>{}))
        ids << r.id;
    return ids;
}

// No server is named in the config, so the store works on its local file alone. Each test gets a
// fresh folder.
class RecordStoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    RecordStoreConfig config() const {
        RecordStoreConfig c;
        // Nothing here makes the "data" folder, so opening the store has to create it. The last
        // test relies on this path to make opening fail.
        c.localPath = dir.filePath(QStringLiteral("data/records.sqlite"));
        return c;
    }
};

TEST_F(RecordStoreTest, KeepsEveryFieldAndARecordTwiceOnce) {
    const OperationRecord r =
        SampleRecord(QStringLiteral("a1"), QStringLiteral("2BD4"), At(3), false);
    {
        // The block ends the first store before the next one opens the same file, as between two
        // runs of the tool.
        RecordStore store(config());
        ASSERT_TRUE(store.Open()) << store.lastError().toStdString();
        store.Record(r);
        store.Record(r);
    }
    // A later run of the tool finds it in the same file.
    RecordStore again(config());
    again.Record(r);
    const auto all = again.Query({});
    ASSERT_TRUE(all) << again.lastError().toStdString();
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(RecordToJson(all->front()), RecordToJson(r));
    // Equal instants would not be enough: the record must come back with the offset it was written
    // with, 28800 seconds, and not turned into UTC.
    EXPECT_EQ(all->front().started.offsetFromUtc(), 8 * 3600);
    // Without a server to send to, stored records do not count as waiting.
    EXPECT_EQ(again.PendingCount(), 0);
}

// Both calls pass the same record with an empty id, and two rows are expected. So each call must
// make a new id, and the caller's record must stay without one.
TEST_F(RecordStoreTest, GivesARecordWithoutIdOne) {
    RecordStore store(config());
    OperationRecord r = SampleRecord(QString(), QStringLiteral("1"), At(3), true);
    store.Record(r);
    store.Record(r);
    const auto all = store.Query({});
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_FALSE(all->at(0).id.isEmpty());
    EXPECT_NE(all->at(0).id, all->at(1).id);
}

TEST_F(RecordStoreTest, QueriesByModuleDateOutcomeAndKind) {
    RecordStore store(config());
    store.Record(SampleRecord(QStringLiteral("r1"), QStringLiteral("2BD4"), At(1), true));
    store.Record(SampleRecord(QStringLiteral("r2"), QStringLiteral("2BD4"), At(2), false,
                              OperationKind::Calibration));
    store.Record(SampleRecord(QStringLiteral("r3"), QStringLiteral("11"), At(2, 23), true,
                              OperationKind::SettingWrite));
    // 01:00 at UTC+08:00 on the 4th is still the 3rd in UTC; days are the local ones.
    store.Record(SampleRecord(QStringLiteral("r4"), QStringLiteral("11"), At(4, 1), false));

    const QDate d1(2026, 12, 1), d2(2026, 12, 2), d4(2026, 12, 4);
    struct Case {
        const char* name;
        RecordFilter filter;
        QStringList ids;
    };
    const Case cases[] = {
        {"all", {}, {"r1", "r2", "r3", "r4"}},
        {"module", {ParseModuleId("2BD4"), {}, {}, {}, {}}, {"r1", "r2"}},
        {"failed", {{}, {}, {}, false, {}}, {"r2", "r4"}},
        {"passed", {{}, {}, {}, true, {}}, {"r1", "r3"}},
        {"kind", {{}, {}, {}, {}, OperationKind::SettingWrite}, {"r3"}},
        {"one day", {{}, d2, d2, {}, {}}, {"r2", "r3"}},
        {"from", {{}, d2, {}, {}, {}}, {"r2", "r3", "r4"}},
        {"to", {{}, {}, d1, {}, {}}, {"r1"}},
        {"local day", {{}, d4, d4, {}, {}}, {"r4"}},
        {"all of them", {ParseModuleId("11"), d1, d4, false, OperationKind::Provision}, {"r4"}},
        {"none", {ParseModuleId("FFFF"), {}, {}, {}, {}}, {}},
    };
    // The filter's days are local ones; the test's main puts this process at UTC+08:00.
    for (const Case& c : cases)
        EXPECT_EQ(Ids(store.Query(c.filter)), c.ids) << c.name;
}

TEST_F(RecordStoreTest, CsvQuotesWhatNeedsIt) {
    const OperationRecord r =
        SampleRecord(QStringLiteral("c1"), QStringLiteral("2BD4"), At(3), false);
    EXPECT_EQ(RecordsCsvHeader(),
              "id,kind,module_id,station,operator,port,started,ended,outcome,reason,identity,"
              "settings_before,settings_after,measurements");
    EXPECT_EQ(RecordCsvLine(r),
              "c1,provision,11220,line-1,王工,/dev/serial/by-id/usb-FTDI_A1-if00-port0,"
              "2026-12-03T10:00:00.000+08:00,2026-12-03T10:00:12.000+08:00,fail,"
              "\"sensor error, \"\"-2048\"\"\nread back\","
              "\"{\"\"baud-rate\"\":19200,\"\"parity\"\":\"\"none\"\",\"\"station-address\"\":5}\","
              "\"{\"\"offset\"\":0}\",\"{\"\"offset\"\":-0.4}\",\"[{\"\"temperature\"\":24.9}]\"");
}

TEST_F(RecordStoreTest, JsonLinesReadBackAndImportStoresEachIdOnce) {
    const OperationRecord a =
        SampleRecord(QStringLiteral("j1"), QStringLiteral("2BD4"), At(3), false);
    const OperationRecord b = SampleRecord(QStringLiteral("j2"), QStringLiteral("11"), At(4), true,
                                           OperationKind::ProfileApply);
    QByteArray lines;
    // The second line break leaves an empty line after each record, which the parser has to pass
    // over.
    for (const OperationRecord& r : {a, b})
        lines += QJsonDocument(RecordToJson(r)).toJson(QJsonDocument::Compact) + "\n\n";
    const ParsedRecordLines parsed = ParseRecordLines(lines);
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    ASSERT_EQ(parsed.records.size(), 2u);
    EXPECT_EQ(RecordToJson(parsed.records[1]), RecordToJson(b));

    RecordStore store(config());
    store.Record(a);
    // Record a is already stored, so only b is new. The same import again finds both and adds
    // none.
    EXPECT_EQ(store.Import(parsed.records), 1);
    EXPECT_EQ(store.Import(parsed.records), 0);
    EXPECT_EQ(Ids(store.Query({})), (QStringList{"j1", "j2"}));
}

TEST(RecordJsonTest, ABadLineIsNamedAndNothingIsTaken) {
    const QByteArray good =
        R"({"id":"x","kind":"calibration","passed":true,"started":"2026-12-03T10:00:00+08:00"})";
    struct Case {
        QByteArray line;
        const char* why;
    };
    const Case cases[] = {
        {"{", "line 2: "},
        {"[1]", "line 2: not a JSON object"},
        {R"({"kind":"calibration","passed":true,"started":"2026-12-03T10:00:00Z"})",
         "line 2: \"id\" is missing"},
        {R"({"id":"y","kind":"repair","passed":true,"started":"2026-12-03T10:00:00Z"})",
         "line 2: \"kind\" is not one of"},
        {R"({"id":"y","kind":"calibration","passed":"yes","started":"2026-12-03T10:00:00Z"})",
         "line 2: \"passed\" is not true or false"},
        {R"({"id":"y","kind":"calibration","passed":true,"started":"yesterday"})",
         "line 2: \"started\" is not an ISO 8601 time"},
        {R"({"id":"y","kind":"calibration","passed":true})",
         "line 2: \"started\" is not an ISO 8601 time"},
        {R"({"id":"y","kind":"calibration","passed":true,"started":"2026-12-03T10:00:00Z","moduleId":"G7"})",
         "line 2: \"moduleId\" is not a module id"},
        {R"({"id":"y","kind":"calibration","passed":true,"started":"2026-12-03T10:00:00Z","moduleId":70000})",
         "line 2: \"moduleId\" is not a module id"},
        {R"({"id":"y","kind":"calibration","passed":true,"started":"2026-12-03T10:00:00Z","settingsAfter":[]})",
         "line 2: \"settingsAfter\" is not an object"},
        {R"({"id":"y","kind":"calibration","passed":true,"started":"2026-12-03T10:00:00Z","measurements":{}})",
         "line 2: \"measurements\" is not an array"},
    };
    ASSERT_TRUE(ParseRecordLines(good).error.isEmpty());
    for (const Case& c : cases) {
        const ParsedRecordLines parsed = ParseRecordLines(good + "\n" + c.line + "\n" + good);
        EXPECT_TRUE(parsed.error.startsWith(QLatin1String(c.why))) << parsed.error.toStdString();
        EXPECT_TRUE(parsed.records.empty()) << c.why;
    }
}

// One form of time wherever the tool writes one: the offset written out, also when it is zero
// (Qt alone writes "Z" there). A file of an earlier version, with "Z", still reads, at the same
// instant, and is kept once by its id beside the same record written now.
TEST_F(RecordStoreTest, ATimeAtUtcKeepsItsOffsetAndOneWithZStillReads) {
    // Zero offset is tried both as Qt::UTC and as a zone of 0 seconds, and must read the same. The
    // negative zone is -12600 seconds, written -03:30, and an invalid time gives an empty string.
    const struct {
        QDateTime time;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC), "2026-01-02T03:04:05.006+00:00"},
        {QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), QTimeZone(0)),
         "2026-01-02T03:04:05.006+00:00"},
        {At(3), "2026-12-03T10:00:00.000+08:00"},
        {QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), QTimeZone(-(3 * 3600 + 1800))),
         "2026-01-02T03:04:05.006-03:30"},
        {QDateTime(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsoTime(c.time).toStdString(), c.text);

    OperationRecord r = SampleRecord(QStringLiteral("u1"), QStringLiteral("2BD4"), At(3), true);
    // The same instant in another form: 10:00 at +08:00 becomes 02:00 at +00:00, still on the 3rd.
    r.started = r.started.toUTC();
    r.ended = r.ended.toUTC();
    const QJsonObject now = RecordToJson(r);
    EXPECT_EQ(now[QStringLiteral("started")].toString(), "2026-12-03T02:00:00.000+00:00");
    EXPECT_TRUE(RecordCsvLine(r).contains(
        QStringLiteral(",2026-12-03T02:00:00.000+00:00,2026-12-03T02:00:12.000+00:00,")))
        << RecordCsvLine(r).toStdString();
    // A copy with the same id that differs only in how its times are written. The end also lacks
    // milliseconds, so both lengths must parse.
    QJsonObject earlier = now;
    earlier[QStringLiteral("started")] = QStringLiteral("2026-12-03T02:00:00.000Z");
    earlier[QStringLiteral("ended")] = QStringLiteral("2026-12-03T02:00:12Z");
    const QByteArray lines = QJsonDocument(earlier).toJson(QJsonDocument::Compact) + "\n" +
                             QJsonDocument(now).toJson(QJsonDocument::Compact) + "\n";
    const ParsedRecordLines parsed = ParseRecordLines(lines);
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    ASSERT_EQ(parsed.records.size(), 2u);
    for (const OperationRecord& p : parsed.records) {
        // Compared as milliseconds since the epoch, so the instant is tested apart from its offset
        // or text.
        EXPECT_EQ(p.started.toMSecsSinceEpoch(), At(3).toMSecsSinceEpoch());
        EXPECT_EQ(p.ended.toMSecsSinceEpoch(), r.ended.toMSecsSinceEpoch());
    }
    RecordStore store(config());
    // Both lines carry the id u1, so the second adds nothing even within one import.
    EXPECT_EQ(store.Import(parsed.records), 1);
    RecordFilter onTheDay;
    onTheDay.from = QDate(2026, 12, 3);
    onTheDay.to = QDate(2026, 12, 3);
    EXPECT_EQ(Ids(store.Query(onTheDay)), QStringList{"u1"});
}

// A plain file takes the name of the folder the store needs, so data/records.sqlite cannot be
// created.
TEST_F(RecordStoreTest, AFileThatCannotBeOpenedSaysSo) {
    QFile blocker(dir.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordStore store(config());
    EXPECT_FALSE(store.Open());
    EXPECT_TRUE(store.lastError().contains(QLatin1String("records.sqlite")))
        << store.lastError().toStdString();
    // No value, not an empty list, so a caller can tell a store that failed from one without
    // records.
    EXPECT_FALSE(store.Query({}));
}

// Another process holds the file (an import's transaction): a record waits for it up to the
// store's bound, then is not kept and says why; once the file is free it is kept.
TEST_F(RecordStoreTest, ALockedFileIsWaitedForBoundedlyThenSaid) {
    RecordStoreConfig c = config();
    c.busyTimeoutMs = 300;
    RecordStore store(c);
    ASSERT_TRUE(store.Open()) << store.lastError().toStdString();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
        other.setDatabaseName(c.localPath);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const QString lost =
            store.Record(SampleRecord(QStringLiteral("l1"), QStringLiteral("1"), At(3), true));
        EXPECT_TRUE(lost.contains(QLatin1String("database is locked"))) << lost.toStdString();
        EXPECT_TRUE(lost.contains(QLatin1String("records.sqlite"))) << lost.toStdString();
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase("other");
    EXPECT_EQ(store.Record(SampleRecord(QStringLiteral("l2"), QStringLiteral("1"), At(3), true)),
              QString());
    EXPECT_EQ(Ids(store.Query({})), QStringList{"l2"});
}

// The disk fills up between two records: the second is not kept and says why; once there is
// room again, the next one is kept and the first is still whole.
TEST_F(RecordStoreTest, AFullDiskLosesTheRecordAndSaysWhy) {
    RecordStore store(config());
    ASSERT_TRUE(store.Open()) << store.lastError().toStdString();
    ASSERT_EQ(store.Record(SampleRecord(QStringLiteral("f1"), QStringLiteral("1"), At(3), true)),
              QString());
    QString lost;
    {
        tqm::testing::FullDisk full(
            static_cast<std::uint64_t>(QFileInfo(config().localPath).size()));
        ASSERT_TRUE(full.ok());
        // A record bigger than what is left of the file's last page.
        OperationRecord big = SampleRecord(QStringLiteral("f2"), QStringLiteral("1"), At(3), true);
        big.reason = QString(8192, QLatin1Char('x'));
        lost = store.Record(big);
    }
    EXPECT_TRUE(lost.contains(QLatin1String("records.sqlite"))) << lost.toStdString();
    EXPECT_FALSE(lost.isEmpty());
    EXPECT_EQ(store.Record(SampleRecord(QStringLiteral("f3"), QStringLiteral("1"), At(3), true)),
              QString());
    EXPECT_EQ(Ids(store.Query({})), (QStringList{"f1", "f3"}));
}

TEST(RecordServerSetting, APasswordAnywhereIsRefusedAndNeverRepeated) {
    struct Case {
        const char* host;
        const char* database;
        const char* user;
        bool refused;
    };
    const Case cases[] = {
        {"postgresql://line1:TopSecret99@dbhost/tqm8lk", "tqm8lk", "", true},
        {"postgres://:TopSecret99@dbhost", "tqm8lk", "", true},
        {"host=dbhost password=TopSecret99", "tqm8lk", "", true},
        {"dbhost", "tqm8lk password=TopSecret99", "", true},
        {"dbhost", "tqm8lk", "line1:TopSecret99@x", true},
        {"dbhost", "tqm8lk", "line1 PASSWORD=TopSecret99", true},
        {"dbhost", "tqm8lk", "line1", false},
        {"postgresql://line1@dbhost/tqm8lk", "tqm8lk", "", false},
        {"/run/postgresql", "tqm8lk", "", false},
        {"[::1]", "tqm8lk", "", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        RecordStoreConfig config;
        config.localPath = dir.filePath(QStringLiteral("r.sqlite"));
        config.serverHost = QLatin1String(c.host);
        config.database = QLatin1String(c.database);
        config.user = QLatin1String(c.user);
        config.connectTimeoutS = 1;
        EXPECT_EQ(ServerSettingHoldsPassword(config), c.refused) << c.host << " " << c.user;
        if (!c.refused)
            continue;
        RecordStore store(config);
        EXPECT_FALSE(store.Open()) << c.host;
        EXPECT_TRUE(store.lastError().contains(QLatin1String("~/.pgpass"))) << c.host;
        EXPECT_FALSE(store.lastError().contains(QLatin1String("TopSecret99"))) << c.host;
        const QString lost =
            store.Record(SampleRecord(QStringLiteral("s1"), QStringLiteral("1"), At(3), true));
        EXPECT_FALSE(lost.isEmpty()) << c.host;
        EXPECT_FALSE(lost.contains(QLatin1String("TopSecret99"))) << c.host;
        EXPECT_FALSE(QFile::exists(config.localPath)) << "nothing kept under such a setting";
    }
}

// A cell a spreadsheet would run as a formula is text; control bytes are escaped.
TEST(RecordCsvTest, FormulasAreNeutralisedAndControlBytesEscaped) {
    struct Case {
        QString operatorName;
        const char* cell;  // as it stands between its commas
    };
    const Case cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x\")"), "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {QStringLiteral("+1"), "'+1"},
        {QStringLiteral("-2+3"), "'-2+3"},
        {QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {QStringLiteral("a=b"), "a=b"},
        {QStringLiteral("bell\x07tab\tdel\x7f"), "bell\\x07tab\\x09del\\x7f"},
        {QStringLiteral("\x1b[31mred"), "\\x1b[31mred"},
        {QStringLiteral("王工"), "王工"},
    };
    for (const Case& c : cases) {
        OperationRecord r = SampleRecord(QStringLiteral("f1"), QStringLiteral("1"), At(3), true);
        r.operatorName = c.operatorName;
        const QString line = RecordCsvLine(r);
        EXPECT_TRUE(line.startsWith(QStringLiteral("f1,provision,1,line-1,") +
                                    QString::fromUtf8(c.cell) + QLatin1Char(',')))
            << line.toStdString();
    }
}

// The import reads its file a line at a time: every record of a good file lands once, and a
// bad line anywhere, even the last, takes back the whole import and is named by its number.
TEST_F(RecordStoreTest, ImportLinesStoresAFileOrNothingOfIt) {
    QByteArray lines;
    for (int i = 0; i < 500; ++i) {
        // s42 twice: counted as given twice, not as kept before.
        if (i == 43)
            lines += QJsonDocument(RecordToJson(SampleRecord(QStringLiteral("s42"),
                                                             QStringLiteral("42"), At(3), true)))
                         .toJson(QJsonDocument::Compact) +
                     "\n";
        lines += QJsonDocument(
                     RecordToJson(SampleRecord(QStringLiteral("s%1").arg(i),
                                               QStringLiteral("%1").arg(i), At(3), i % 2 == 0)))
                     .toJson(QJsonDocument::Compact) +
                 (i % 100 == 0 ? "\n\n" : "\n");
    }
    RecordStore store(config());
    store.Record(SampleRecord(QStringLiteral("s7"), QStringLiteral("7"), At(3), false));
    {
        QByteArray bad = lines + "{\"id\":\"x\"}\n";
        QBuffer in(&bad);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_FALSE(store.ImportLines(in));
        EXPECT_TRUE(store.lastError().startsWith(QLatin1String("line 507: \"kind\"")))
            << store.lastError().toStdString();
        EXPECT_TRUE(store.lastError().endsWith(QLatin1String("; nothing imported")));
        EXPECT_EQ(Ids(store.Query({})), QStringList{"s7"});
    }
    QBuffer in(&lines);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const auto done = store.ImportLines(in);
    ASSERT_TRUE(done) << store.lastError().toStdString();
    EXPECT_EQ(done->read, 501);
    EXPECT_EQ(done->added, 499);  // s7 was kept already
    EXPECT_EQ(done->twice, 1);
    EXPECT_EQ(store.Query({})->size(), 500u);
}

TEST(RecordViewTest, BeforeAndAfterSideBySide) {
    OperationRecord r = SampleRecord(QStringLiteral("v1"), QStringLiteral("31169"), At(3), true);
    r.settingsBefore = QJsonObject{{"offset", -0.5}, {"parity", "none"}, {"interval", 30}};
    r.settingsAfter = QJsonObject{{"offset", 1.5}, {"parity", "none"}, {"station-address", 40}};
    const std::vector<BeforeAfterRow> rows = BeforeAfter(r);
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        const char* name;
        const char* before;
        const char* after;
        bool changed;
    } expected[] = {{"interval", "30", "", false},
                    {"offset", "-0.5", "1.5", true},
                    {"parity", "none", "none", false},
                    {"station-address", "", "40", true}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(rows[i].before, QLatin1String(expected[i].before)) << expected[i].name;
        EXPECT_EQ(rows[i].after, QLatin1String(expected[i].after)) << expected[i].name;
        EXPECT_EQ(rows[i].changed, expected[i].changed) << expected[i].name;
    }
    const auto fields = RecordFields(r);
    ASSERT_EQ(fields.size(), 12u);
    EXPECT_EQ(fields[2], (std::pair<QString, QString>{"module", "31169"}));
    EXPECT_EQ(fields[6].second, "2026-12-03T10:00:00.000+08:00");
    EXPECT_EQ(fields[11].second, "[{\"temperature\":24.9}]");
}

}  // namespace
}  // namespace tqm::test
