// Every command that changes a module leaves exactly one record: the module's id read from it,
// the station address, port, workstation and operator, settings before and after, outcome, in
// JSON whose numbers are numbers. A record the store cannot keep makes the command fail.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli_world.h"
#include "module/register_map.h"
#include "module/registers.h"
#include "records/record_json.h"
#include "support/desk_module.h"

namespace tqm::testing {
namespace {

struct Case {
    const char* name;
    QStringList args;
    OperationKind kind;
    const char* changed;  // a register the record has before and after
};

// A desk module at station 7 (offset -0.5), its air 0.9 °C under the module's reading, so a
// calibration against 25 °C has something to correct; just powered up, so the communication
// reset is taken.
ModuleModel& Bench(CliWorld& w) {
    ModuleConfig c = DeskModule();
    Ambient a;
    a.sensorErrorTenths = 9;
    a.noiseTenths = 1;
    c.ambient = a;
    return w.module(1, c);
}

const Case kCases[] = {
    {"write",
     {"write", "COM1", "--address", "7", "offset=1.5"},
     OperationKind::SettingWrite,
     "offset"},
    {"readdress",
     {"readdress", "COM1", "--address", "7", "--to", "40"},
     OperationKind::Readdress,
     "station-address"},
    {"reset", {"reset", "COM1", "--address", "7"}, OperationKind::Reset, "station-address"},
    {"provision",
     {"provision", "COM1", "--count", "1", "--set", "interval=9"},
     OperationKind::Provision,
     "interval"},
    {"calibrate",
     {"calibrate", "COM1", "--address", "7", "--reference", "25"},
     OperationKind::Calibration,
     "offset"},
};

// Every value that reads as a number is one: what a register of the map holds unless it is a
// list's text ("even", "SHT30").
void ExpectNumbersAreNumbers(const QJsonObject& o, const char* where) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            continue;
        bool number = false;
        it.value().toString().toDouble(&number);
        EXPECT_FALSE(number) << where << ": \"" << it.key().toStdString() << "\":\""
                             << it.value().toString().toStdString() << "\"";
        EXPECT_NE(FindRegister(it.key()), nullptr) << where << ": " << it.key().toStdString();
    }
}

TEST(CliChangeRecords, EveryChangeLeavesOneRecordOfTheModuleOnTheLine) {
    for (const Case& c : kCases) {
        CliWorld w;
        w.station = QStringLiteral("line-2");
        w.operatorName = QStringLiteral("王工");
        ModuleModel& m = Bench(w);
        const std::uint16_t id = *m.ReadRegister(reg::kRandomId, w.sched.now());
        ASSERT_EQ(w.run(c.args), kExitOk) << c.name << ": " << w.err.toStdString();
        ASSERT_EQ(w.records.kept.size(), 1u) << c.name;
        const OperationRecord& r = w.records.kept[0];
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.moduleId, ModuleId(id)) << c.name;
        EXPECT_EQ(r.port, QStringLiteral("COM1")) << c.name;
        EXPECT_EQ(r.station, QStringLiteral("line-2")) << c.name;
        EXPECT_EQ(r.operatorName, QStringLiteral("王工")) << c.name;
        EXPECT_TRUE(r.passed) << c.name << ": " << r.reason.toStdString();
        EXPECT_TRUE(r.reason.isEmpty()) << c.name;
        EXPECT_TRUE(r.started.isValid() && r.ended >= r.started) << c.name;
        EXPECT_TRUE(r.identity.value("station-address").isDouble()) << c.name;
        const QString changed = QLatin1String(c.changed);
        ASSERT_TRUE(r.settingsBefore.contains(changed)) << c.name;
        ASSERT_TRUE(r.settingsAfter.contains(changed)) << c.name;
        EXPECT_NE(r.settingsBefore.value(changed), r.settingsAfter.value(changed)) << c.name;

        // Through the JSON a line exports: the id, the identity's and the settings' numbers
        // are JSON numbers.
        const QJsonObject json =
            QJsonDocument::fromJson(QJsonDocument(RecordToJson(r)).toJson(QJsonDocument::Compact))
                .object();
        EXPECT_EQ(json.value("moduleId"), QJsonValue(int(id))) << c.name;
        EXPECT_EQ(json.value("kind").toString(), OperationKindName(c.kind)) << c.name;
        ExpectNumbersAreNumbers(json.value("identity").toObject(), c.name);
        ExpectNumbersAreNumbers(json.value("settingsBefore").toObject(), c.name);
        ExpectNumbersAreNumbers(json.value("settingsAfter").toObject(), c.name);
    }
}

TEST(CliChangeRecords, TheRecordsOfChangesNameTheirValues) {
    CliWorld w;
    ModuleModel& m = Bench(w);
    ASSERT_EQ(w.run({"write", "COM1", "--address", "7", "offset=1.5", "parity=even"}), kExitOk);
    const OperationRecord& write = w.records.kept.at(0);
    EXPECT_EQ(write.settingsBefore, (QJsonObject{{"offset", -0.5}, {"parity", "none"}}));
    EXPECT_EQ(write.settingsAfter, (QJsonObject{{"offset", 1.5}, {"parity", "even"}}));
    ASSERT_EQ(w.run({"readdress", "COM1", "--address", "7", "--to", "40"}), kExitOk);
    EXPECT_EQ(w.records.kept.at(1).settingsBefore, (QJsonObject{{"station-address", 7}}));
    EXPECT_EQ(w.records.kept.at(1).settingsAfter, (QJsonObject{{"station-address", 40}}));
    EXPECT_EQ(m.Address(), 40);
}

TEST(CliChangeRecords, AFailedChangeLeavesOneFailedRecord) {
    CliWorld w;
    ModuleModel& m = Bench(w);
    m.Faults().forgetWrites = {reg::kInterval};
    EXPECT_EQ(w.run({"write", "COM1", "--address", "7", "offset=1.5", "interval=60"}), kExitFailed);
    ASSERT_EQ(w.records.kept.size(), 1u);
    const OperationRecord& r = w.records.kept[0];
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.reason, QStringLiteral("interval: wrote 60, read back 0"));
    // The offset was written before the interval failed: it changed, and the record says so.
    EXPECT_EQ(r.settingsAfter, (QJsonObject{{"offset", 1.5}}));
    EXPECT_EQ(w.run({"readdress", "COM1", "--address", "9", "--to", "40"}), kExitFailed);
    ASSERT_EQ(w.records.kept.size(), 2u);
    EXPECT_FALSE(w.records.kept[1].passed);
    EXPECT_EQ(w.records.kept[1].moduleId, std::nullopt);  // nothing answered at 9
    EXPECT_TRUE(w.records.kept[1].settingsAfter.isEmpty());
}

TEST(CliChangeRecords, ARecordThatCannotBeKeptFailsTheCommand) {
    for (const Case& c : kCases) {
        CliWorld w;
        Bench(w);
        w.records.refused = QStringLiteral("records.sqlite: database is locked");
        EXPECT_EQ(w.run(c.args), kExitFailed) << c.name;
        EXPECT_TRUE(w.err.contains(QLatin1String("database is locked")))
            << c.name << ": " << w.err.toStdString();
    }
}

}  // namespace
}  // namespace tqm::testing
