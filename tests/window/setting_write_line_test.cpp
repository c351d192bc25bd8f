// A setting write's record names the module on the line when it was written: two modules on
// one simulated line, read at station 1, then written at station 40.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTimeZone>
#include <vector>

#include "mainwindow/main_window_logic.h"
#include "module/registers.h"
#include "records/operation_record.h"
#include "sim/model/module_model.h"
#include "support/simulated_world.h"
#include "window/port_panel.h"

namespace tqm::testing {
namespace {

struct CollectingSink : RecordSink {
    std::vector<OperationRecord> records;
    QString Record(const OperationRecord& r) override {
        records.push_back(r);
        return {};
    }
};

// An offsetTenths of 15 is an offset of 1.5, and -13 is -1.3. Each module gets a seed of its own
// so that their random ids differ, which the test checks first.
ModuleConfig At(std::uint8_t address, std::int16_t offsetTenths, std::uint32_t seed) {
    ModuleConfig c;
    c.address = address;
    c.offsetTenths = offsetTenths;
    c.seed = seed;
    return c;
}

// Both modules are on the same line, and the station address selects which one is meant. The
// models and the sink are declared before main, so they outlive the window that uses them.
struct TwoModules : SimulatedWorld {
    ModuleModel first{At(1, 15, 11), 0};
    ModuleModel fortieth{At(40, -13, 12), 0};
    CollectingSink sink;
    std::unique_ptr<MainWindowLogic> main;
    frmMainLogic* window = nullptr;

    TwoModules() {
        ports.addPort(1);
        ports.attach(1, first);
        ports.join(1, fortieth);
        main = std::make_unique<MainWindowLogic>(platform);
        window = &main->window();
        window->Load();
        // The clock stands still, so the times in these records say nothing about duration.
        window->setRecordSink(&sink, [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 0)); });
        form().setListIndex(QStringLiteral("ComboPort"), 0);
        form().setListIndex(QStringLiteral("Combt"), 5);
        window->Click(QStringLiteral("cmdOpenPort"));
    }
    ~TwoModules() { window->Unload(); }
    FormState& form() { return window->form(); }
    void type(const char* control, const char* text) {
        form().UserTyped(QString::fromLatin1(control), QString::fromUtf8(text));
    }
    // Gives the whole exchange time to end: a write first reads the id and the register, then
    // sends the value.
    void press(const char* button) {
        window->Click(QString::fromLatin1(button));
        sched.advance(3000);
    }
    std::uint16_t id(ModuleModel& m) { return *m.ReadRegister(reg::kRandomId, sched.now()); }
};

TEST(SettingWriteLine, AWriteToStation40AfterReadingStation1RecordsStation40) {
    TwoModules w;
    // With equal ids the moduleId checks below could not tell which module was recorded.
    ASSERT_NE(w.id(w.first), w.id(w.fortieth));
    w.type("Slaveaddr", "1");
    w.press("Command29");  // the random id
    w.press("Command2");   // the offset
    ASSERT_EQ(w.form().text(QStringLiteral("just1")), QStringLiteral("1.5"));

    // The window has just read station 1's id and its 1.5; neither may reach the record of this
    // write.
    w.type("Slaveaddr", "40");
    w.type("just1", "0.7");
    w.press("Command3");
    ASSERT_EQ(w.sink.records.size(), 1u);
    const OperationRecord& r = w.sink.records[0];
    EXPECT_TRUE(r.passed) << r.reason.toStdString();
    EXPECT_EQ(r.moduleId, ModuleId(w.id(w.fortieth)));
    EXPECT_EQ(r.identity, (QJsonObject{{"station-address", 40}}));
    // The test never reads -1.3 into the window with a button, so it must come from the read of
    // station 40 that goes before the write.
    EXPECT_EQ(r.settingsBefore, (QJsonObject{{"offset", -1.3}}));
    EXPECT_EQ(r.settingsAfter, (QJsonObject{{"offset", 0.7}}));
    EXPECT_EQ(*w.fortieth.ReadRegister(reg::kOffset, w.sched.now()), 7);
    // Station 1 keeps its 15: the write reached station 40 alone.
    EXPECT_EQ(*w.first.ReadRegister(reg::kOffset, w.sched.now()), 15);

    // And back at station 1: its own id and the value it still holds, not station 40's.
    w.type("Slaveaddr", "1");
    w.type("just1", "-2");
    w.press("Command3");
    ASSERT_EQ(w.sink.records.size(), 2u);
    // Fetched anew, and r is not used past the second write, since adding a record may move the
    // vector's storage.
    const OperationRecord& back = w.sink.records[1];
    EXPECT_EQ(back.moduleId, ModuleId(w.id(w.first)));
    EXPECT_EQ(back.identity, (QJsonObject{{"station-address", 1}}));
    EXPECT_EQ(back.settingsBefore, (QJsonObject{{"offset", 1.5}}));
    EXPECT_EQ(back.settingsAfter, (QJsonObject{{"offset", -2}}));
}

}  // namespace
}  // namespace tqm::testing
