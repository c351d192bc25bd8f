// tqm8lk-cli records: the query's filters, CSV and JSON lines on stdout or in a file, the
// import of what --json wrote, and what it refuses.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimeZone>

#include "cli_world.h"
#include "records/record_csv.h"
#include "records/record_json.h"
#include "records/record_store.h"
#include "tests/records/module_id_cases.h"

namespace tqm::testing {
namespace {

// The day picks a date in December 2026, and the outcome decides whether there is a reason. The
// other fields are the same in every sample, so a test tells records apart by id, module, day,
// outcome and kind.
OperationRecord Sample(const QString& id, const QString& moduleId, int day, bool passed,
                       OperationKind kind) {
    OperationRecord r;
    r.id = id;
    r.kind = kind;
    r.moduleId = ParseModuleId(moduleId);
    r.port = QStringLiteral("COM1");
    r.station = QStringLiteral("line-1");
    r.operatorName = QStringLiteral("li");
    // Noon UTC is the same calendar day in every zone from UTC-12 to just short of UTC+12, so a
    // day filter seldom depends on where the test runs.
    r.started = QDateTime(QDate(2026, 12, day), QTime(12, 0), QTimeZone::utc());
    r.ended = r.started.addSecs(3);
    r.passed = passed;
    r.reason = passed ? QString() : QStringLiteral("no reply");
    r.settingsAfter = QJsonObject{{QStringLiteral("interval"), 60}};
    return r;
}

// Compact form puts no line breaks inside the object, so one record is exactly one line and the
// tests can compare whole outputs by joining these.
QString JsonLine(const OperationRecord& r) {
    return QString::fromUtf8(QJsonDocument(RecordToJson(r)).toJson(QJsonDocument::Compact)) +
           QLatin1Char('\n');
}

class CliRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        w.recordStore.localPath = dir.filePath(QStringLiteral("records.sqlite"));
        // This store lives only until SetUp returns, so it is gone before a test runs its first
        // command on the same file. The path must be set before it is built.
        RecordStore store(w.recordStore);
        for (const OperationRecord& r : kept)
            store.Record(r);
    }
    // Declared before the world, so it is destroyed after it: the directory holding the database
    // outlives whatever the world still has open.
    QTemporaryDir dir;
    CliWorld w;
    // Two records share a module, two failed, and days and kinds all differ, so each filter under
    // test cuts out a different subset.
    const std::vector<OperationRecord> kept{
        Sample(QStringLiteral("r1"), QStringLiteral("2BD4"), 1, true, OperationKind::Provision),
        Sample(QStringLiteral("r2"), QStringLiteral("2BD4"), 2, false, OperationKind::Calibration),
        Sample(QStringLiteral("r3"), QStringLiteral("11"), 3, false, OperationKind::SettingWrite),
    };
};

TEST_F(CliRecordsTest, QueriesAsCsvOrJsonLines) {
    ASSERT_EQ(w.run({"records", "--module", "2BD4"}), kExitOk) << w.err.toStdString();
    EXPECT_EQ(w.out, RecordsCsvHeader() + "\n" + RecordCsvLine(kept[0]) + "\n" +
                         RecordCsvLine(kept[1]) + "\n");
    // r1 fails both filters. r2 started at noon on 2 December, so its presence shows that the
    // --from day itself is included.
    ASSERT_EQ(w.run({"records", "--json", "--outcome", "fail", "--from", "2026-12-02"}), kExitOk);
    EXPECT_EQ(w.out, JsonLine(kept[1]) + JsonLine(kept[2]));
    // r3 started at noon on the --to day, so that bound cannot stop at the day's midnight.
    ASSERT_EQ(w.run({"records", "--json", "--kind", "setting-write", "--to", "2026-12-03"}),
              kExitOk);
    EXPECT_EQ(w.out, JsonLine(kept[2]));
    // A query that matches nothing still succeeds, and the CSV keeps its header.
    ASSERT_EQ(w.run({"records", "--module", "FFFF"}), kExitOk);
    EXPECT_EQ(w.out, RecordsCsvHeader() + "\n");
}

TEST_F(CliRecordsTest, EveryFormOfAnIdFindsItsModule) {
    RecordStore store(w.recordStore);
    const OperationRecord typed = Sample(QStringLiteral("t1"), QString::number(test::kTypedModule),
                                         4, true, OperationKind::Provision);
    store.Record(typed);
    // The exact comparison also proves that none of the three records from SetUp slips in under
    // another spelling.
    for (const char* form : test::kModuleIdForms) {
        ASSERT_EQ(w.run({"records", "--json", "--module", form}), kExitOk) << form;
        EXPECT_EQ(w.out, JsonLine(typed)) << form;
    }
    for (const char* text : test::kNoModuleIds) {
        EXPECT_EQ(w.run({"records", "--module", text}), kExitUsage) << text;
        EXPECT_TRUE(w.lastError().contains(QLatin1String("is no module id"))) << text;
    }
    // Shown as the window and `read` show it.
    ASSERT_EQ(w.run({"records", "--module", "0x79c1"}), kExitOk);
    // 0x79c1 is 7*4096 + 9*256 + 12*16 + 1 = 31169: asked for in hexadecimal, shown in decimal.
    // The commas tie the match to a whole field.
    EXPECT_TRUE(w.out.contains(QLatin1String(",provision,31169,"))) << w.out.toStdString();
}

TEST_F(CliRecordsTest, ExportedJsonLinesImportOnceIntoAnotherStation) {
    const QString file = dir.filePath(QStringLiteral("out/all.jsonl"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    ASSERT_EQ(w.run({"records", "--json", "--output", file}), kExitOk) << w.err.toStdString();
    // With --output, stdout stays empty and the count goes to stderr.
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(w.err, "3 records written to " + file + "\n");

    // A new path makes the following runs use a second, empty store, which stands for the other
    // station.
    w.recordStore.localPath = dir.filePath(QStringLiteral("other.sqlite"));
    ASSERT_EQ(w.run({"records", "--import", file}), kExitOk) << w.err.toStdString();
    EXPECT_EQ(w.out, "3 records imported, 0 already kept\n");
    ASSERT_EQ(w.run({"records", "--import", file}), kExitOk);
    EXPECT_EQ(w.out, "0 records imported, 3 already kept\n");
    ASSERT_EQ(w.run({"records", "--json"}), kExitOk);
    // Equal text after the round trip shows that the import kept every field the JSON carries, and
    // that the repeated import added no duplicates.
    EXPECT_EQ(w.out, JsonLine(kept[0]) + JsonLine(kept[1]) + JsonLine(kept[2]));
}

TEST_F(CliRecordsTest, AFileWithABadLineImportsNothing) {
    const QString file = dir.filePath(QStringLiteral("bad.jsonl"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(JsonLine(Sample(QStringLiteral("n1"), QStringLiteral("7"), 4, true,
                            OperationKind::ProfileApply))
                .toUtf8() +
            "{\"id\":\"n2\"}\n");
    // Closing flushes the buffered bytes, which the command needs to find in the file.
    f.close();
    EXPECT_EQ(w.run({"records", "--import", file}), kExitFailed);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: records: " + file +
                                 ": line 2: \"kind\" is not one of provision, calibration, "
                                 "profile-apply, setting-write, readdress or reset; nothing "
                                 "imported");
    // Module 7 belongs to the valid first line alone, so a bare header proves that line was not
    // kept either.
    ASSERT_EQ(w.run({"records", "--module", "7"}), kExitOk);
    EXPECT_EQ(w.out, RecordsCsvHeader() + "\n");
}

TEST_F(CliRecordsTest, RefusesWhatItCannotUse) {
    struct Case {
        QStringList args;
        const char* why;
    };
    // The dates cover a wrong format, a month 13, trailing text after a valid date, a day without
    // its leading zero, and a well-formed day that February lacks. No x.jsonl is ever created: the
    // clash of options must be reported, not the absent file.
    const Case cases[] = {
        {{"records", "--from", "12/01/2026"}, "records: --from 12/01/2026 is no date (YYYY-MM-DD)"},
        {{"records", "--to", "2026-13-01"}, "records: --to 2026-13-01 is no date (YYYY-MM-DD)"},
        {{"records", "--from", "2026-12-01junk"},
         "records: --from 2026-12-01junk is no date (YYYY-MM-DD)"},
        {{"records", "--from", "2026-12-1"}, "records: --from 2026-12-1 is no date (YYYY-MM-DD)"},
        {{"records", "--to", "2026-02-30"}, "records: --to 2026-02-30 is no date (YYYY-MM-DD)"},
        {{"records", "--outcome", "ok"}, "records: --outcome is pass or fail"},
        {{"records", "--kind", "repair"},
         "records: --kind is provision, calibration, profile-apply, setting-write, readdress or "
         "reset"},
        {{"records", "--import", "x.jsonl", "--module", "1"},
         "records: --import takes no --module"},
        {{"records", "--import", "x.jsonl", "--json"},
         "records: --import takes no --json or --output"},
        {{"records", "COM1"}, "records: takes no argument 'COM1'"},
        {{"records", "--address", "1"}, "Unknown option 'address'."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.run(c.args), kExitUsage) << c.why;
        EXPECT_EQ(w.lastError(), QStringLiteral("tqm8lk-cli: ") + c.why);
    }
}

TEST_F(CliRecordsTest, AServerThatCannotBeReachedIsNamed) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "Qt's PostgreSQL driver (libqt6sql6-psql) is not installed";
    // PostgreSQL's client library takes a host that starts with a slash as a socket directory.
    // This one does not exist, so the connection fails locally, without a name lookup or network.
    w.recordStore.serverHost = dir.filePath(QStringLiteral("no-server"));
    EXPECT_EQ(w.run({"records"}), kExitFailed);
    // Only the prefix is compared, because the rest of the message is not fixed by this test.
    EXPECT_TRUE(w.lastError().startsWith("tqm8lk-cli: records: records server " +
                                         w.recordStore.serverHost + ": "))
        << w.lastError().toStdString();
}

}  // namespace
}  // namespace tqm::testing
