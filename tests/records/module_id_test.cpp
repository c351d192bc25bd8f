// One module, one id: every form a user types finds the module's records, the text shown is
// decimal, and a file an older version wrote (ids as hex text) still answers by number.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "records/module_id.h"
#include "records/record_json.h"
#include "records/record_store.h"
#include "tests/records/module_id_cases.h"
#include "tests/records/record_samples.h"

namespace tqm::test {
namespace {

// Follows a module id from typed text through JSON into the record store and back out by query.
// Ids runs a filter and lists the matching records' ids in the order the store returns them; a
// failed query looks the same as one that found nothing. The last test writes rows with text ids
// by plain SQL, both before and after a RecordStore has opened the file, then asks for them by
// number. Each writer closes its connection before the next one opens the file.
QStringList Ids(RecordStore& store, const RecordFilter& f) {
    QStringList ids;
    for (const OperationRecord& r : store.Query(f).value_or(std::vector<OperationRecord>{}))
        ids << r.id;
    return ids;
}

TEST(ModuleIdTest, EveryFormNamesTheOneIdAndOthersNone) {
    // Digits alone are decimal, so "031169" is 31169 and not octal. Hex is recognised by 0x, by a
    // trailing h, or by a hex letter among the digits, as in "79C1".
    for (const char* form : kModuleIdForms)
        EXPECT_EQ(ParseModuleId(QString::fromUtf8(form)), ModuleId(kTypedModule)) << form;
    // 65536 and 0x10000 are one past the 16-bit range, and "0x79C1h" carries both hex marks at
    // once.
    for (const char* text : kNoModuleIds)
        EXPECT_EQ(ParseModuleId(QString::fromUtf8(text)), std::nullopt) << text;
    // 0 is an id like any other and must stay distinct from "no id", which is nullopt.
    EXPECT_EQ(ParseModuleId(QStringLiteral("0")), ModuleId(0));
    EXPECT_EQ(ParseModuleId(QStringLiteral("0xFFFF")), ModuleId(0xFFFF));
    EXPECT_EQ(ModuleIdText(ModuleId(kTypedModule)), QStringLiteral("31169"));
    EXPECT_EQ(ModuleIdText(ModuleId(7)), QStringLiteral("7"));
    EXPECT_EQ(ModuleIdText(std::nullopt), QString());
}

TEST(ModuleIdTest, JsonHoldsANumberAndReadsTheOlderHexText) {
    OperationRecord r = SampleRecord(QStringLiteral("j"), QStringLiteral("31169"), At(3), true);
    EXPECT_EQ(RecordToJson(r).value(QStringLiteral("moduleId")), QJsonValue(kTypedModule));
    r.moduleId.reset();
    // A record without an id still writes the key, with a null value: a missing key would come
    // back as Undefined, for which isNull() is false.
    EXPECT_TRUE(RecordToJson(r).value(QStringLiteral("moduleId")).isNull());
    struct {
        QJsonValue json;
        ModuleId id;
    } const cases[] = {{QJsonValue(31169), 31169},
                       {QJsonValue("79C1"), 31169},
                       {QJsonValue("079c1"), 31169},
                       {QJsonValue("B2"), 0xB2},
                       {QJsonValue(""), std::nullopt},
                       {QJsonValue(), std::nullopt},
                       {QJsonValue(QJsonValue::Undefined), std::nullopt}};
    for (const auto& c : cases) {
        // Starts from a value that no case expects, so the cases without an id pass only if the
        // function really clears it.
        ModuleId id = 5;
        EXPECT_TRUE(ModuleIdFromJson(c.json, id)) << c.json.toString().toStdString();
        EXPECT_EQ(id, c.id) << c.json.toString().toStdString();
    }
    // Numbers must be whole and fit 16 bits, and text must be hex. The other JSON types are
    // refused, whereas null, a missing value and empty text above are accepted as no id.
    for (const QJsonValue& bad : {QJsonValue(-1), QJsonValue(65536), QJsonValue(1.5),
                                  QJsonValue("7x"), QJsonValue(true), QJsonValue(QJsonArray{})}) {
        ModuleId id;
        EXPECT_FALSE(ModuleIdFromJson(bad, id));
    }
}

TEST(ModuleIdTest, EveryFormFindsTheModuleInTheStore) {
    QTemporaryDir dir;
    RecordStoreConfig config;
    config.localPath = dir.filePath(QStringLiteral("records.sqlite"));
    RecordStore store(config);
    store.Record(SampleRecord(QStringLiteral("it"), QStringLiteral("31169"), At(3), true));
    // The neighbouring id, one higher, must stay out of the results however the first one is
    // typed.
    store.Record(SampleRecord(QStringLiteral("other"), QStringLiteral("0x79C2"), At(3), true));
    for (const char* form : kModuleIdForms) {
        RecordFilter f;
        f.moduleId = ParseModuleId(QString::fromUtf8(form));
        EXPECT_EQ(Ids(store, f), QStringList{"it"}) << form;
    }
}

// A file of the version that kept ids as hex text, padded by some writers and not by others,
// and a row such a version adds after this one migrated the file.
TEST(ModuleIdTest, AnOlderFileIsFoundByNumber) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    const OperationRecord sample =
        SampleRecord(QStringLiteral("x"), QStringLiteral("0"), At(3), true);
    // Puts the id text both in the module_id column and in the record's JSON, so the store has to
    // cope with the old form in each place.
    auto oldRow = [&](QSqlDatabase& db, const char* id, const char* moduleText) {
        QJsonObject json = RecordToJson(sample);
        json[QStringLiteral("id")] = QLatin1String(id);
        json[QStringLiteral("moduleId")] = QLatin1String(moduleText);
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO records (id, kind, module_id, station, operator, started_utc, passed, "
            "record) VALUES (?, 'provision', ?, 'line-1', 'wang', '2026-12-03T02:00:00.000Z', 1, "
            "?)"));
        q.addBindValue(QLatin1String(id));
        q.addBindValue(QLatin1String(moduleText));
        q.addBindValue(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
        ASSERT_TRUE(q.exec());
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "older");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral(
            "CREATE TABLE records (id TEXT PRIMARY KEY, kind TEXT NOT NULL, module_id TEXT NOT "
            "NULL, station TEXT NOT NULL, operator TEXT NOT NULL, started_utc TEXT NOT NULL, "
            "passed INTEGER NOT NULL, record TEXT NOT NULL)"));
        oldRow(db, "padded", "79C1");
        oldRow(db, "short", "B2");
        oldRow(db, "short-padded", "00B2");
        oldRow(db, "none", "");
        db.close();
    }
    // Must come after the block above, since Qt warns when a connection is removed while a
    // QSqlDatabase still refers to it. Removing it also frees the name "older" for the second
    // writer.
    QSqlDatabase::removeDatabase("older");
    RecordStoreConfig config;
    config.localPath = path;
    {
        // Opening the store is what migrates the file. The block closes it again before the older
        // writer adds its row.
        RecordStore store(config);
        ASSERT_TRUE(store.Open()) << store.lastError().toStdString();
    }
    {
        // An older version, still running on the line, adds a row to the migrated file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "older");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        oldRow(db, "late", "00B2");
        db.close();
    }
    QSqlDatabase::removeDatabase("older");
    RecordStore store(config);
    RecordFilter f;
    f.moduleId = kTypedModule;
    EXPECT_EQ(Ids(store, f), QStringList{"padded"});
    f.moduleId = 0xB2;
    // "B2" and "00B2" are both 178, so padding makes no difference, and the row added after the
    // migration is found as well. All three share one start time; the expected order is by id and
    // not by insertion, as "late" was added last.
    EXPECT_EQ(Ids(store, f), (QStringList{"late", "short", "short-padded"}));
    const auto all = store.Query({});
    ASSERT_TRUE(all);
    // Four rows planted before the migration and one after it; none may be lost or doubled.
    ASSERT_EQ(all->size(), 5u);
    // The row whose module text was empty must come back with no id at all, not with id 0.
    for (const OperationRecord& r : *all)
        EXPECT_EQ(r.moduleId.has_value(), r.id != QLatin1String("none")) << r.id.toStdString();
}

}  // namespace
}  // namespace tqm::test
