// Every change the main window's logic makes to a module leaves exactly one record, of its kind,
// naming the module on the line: the groups' 设置, a profile loaded (载入配置…) and a move of the
// bus window (改地址…), one after the other on one desk module.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "module/registers.h"
#include "records/operation_record.h"
#include "sim/model/module_model.h"
#include "support/desk_module.h"
#include "tests/window/window_world.h"
#include "window/control_names.h"
#include "window/profile_panel.h"
#include "window/survey_panel.h"

namespace tqm::testing {
namespace {

// Keeps a copy of each record in arrival order and returns an empty string. One instance serves
// the window, the profiles and the survey, so a single count covers every path.
struct Sink : RecordSink {
    std::vector<OperationRecord> kept;
    QString Record(const OperationRecord& r) override {
        kept.push_back(r);
        return {};
    }
};

// The steps share one module and build on each other: offset, then profile, then address. The move
// looks for station 7 and leaves the module at 30.
TEST(WindowChangeRecords, EveryChangePathLeavesOneRecordOfTheModuleOnTheLine) {
    WindowWorld w;
    w.ports.addPort(1);
    w.settings.values["Config/ComPort"] = "1";
    w.settings.values["Config/Baudrate"] = "5";
    ModuleModel module(DeskModule(), w.sched.now());
    w.ports.attach(1, module);
    w.load();
    Sink sink;
    // Wall time is a fixed start plus the virtual milliseconds, so record times follow the
    // scheduler and not the machine's clock.
    const auto now = [&w] {
        return QDateTime(QDate(2026, 12, 14), QTime(9, 0)).addMSecs(qint64(w.sched.now()));
    };
    w.window->setRecordSink(&sink, now);
    w.main->profiles().setRecordSink(&sink);
    w.main->survey().setRecords(&sink, RecordAuthor{}, now);
    w.form().UserTyped("Slaveaddr", "7");
    w.window->Click("cmdOpenPort");
    ASSERT_TRUE(w.ports.isOpen(1));
    // Read straight from the model before any step, so every record, including the one for the
    // move, is compared with the same id.
    const std::uint16_t id = *module.ReadRegister(reg::kRandomId, w.sched.now());
    QTemporaryDir dir;
    const QString profile = dir.filePath("p.json");
    {
        // The inner scope closes the file, which flushes the JSON to disk before the profile step
        // opens it.
        QFile f(profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format":"tqm8lk-profile","version":1,"settings":{"interval":45}})");
    }

    struct Step {
        const char* name;
        std::function<void()> run;
        OperationKind kind;
    };
    const Step steps[] = {
        {"设置",
         [&] {
             w.form().UserTyped("just1", "1.5");
             w.window->Click("Command3");
             w.sched.advance(3000);
         },
         OperationKind::SettingWrite},
        {"载入配置…",
         [&] {
             // The answer must be in place before Load() asks for a file.
             w.files.openAnswer = profile;
             w.main->profiles().Load();
             w.sched.advanceUntil([&] { return !w.main->profiles().busy(); }, 20000);
         },
         OperationKind::ProfileApply},
        {"改地址…",
         [&] {
             SurveyPanel& s = w.main->survey();
             s.setOnlyWindowSettings(true);
             ASSERT_TRUE(s.Start());
             w.sched.advanceUntil([&] { return !s.running(); }, 600000);
             // Stays -1 when the survey reports no station 7. The ASSERT below then leaves only
             // this lambda, and the loop's count check still runs.
             int row = -1;
             for (std::size_t i = 0; i < s.report().stations.size(); ++i) {
                 if (s.report().stations[i].address == 7)
                     row = int(i);
             }
             ASSERT_GE(row, 0);
             ASSERT_TRUE(s.ReAddress(row, 30));
             w.sched.advanceUntil([&] { return !s.running(); }, 600000);
         },
         OperationKind::Readdress},
    };
    for (const Step& step : steps) {
        // Counting from before the step makes a second record fail as surely as a missing one. The
        // ASSERT also keeps back() from reading an empty list or an earlier step's record.
        const std::size_t before = sink.kept.size();
        step.run();
        ASSERT_EQ(sink.kept.size(), before + 1) << step.name;
        const OperationRecord& r = sink.kept.back();
        EXPECT_EQ(r.kind, step.kind) << step.name;
        EXPECT_EQ(r.moduleId, ModuleId(id)) << step.name;
        EXPECT_EQ(r.port, QStringLiteral("COM1")) << step.name;
        EXPECT_TRUE(r.passed) << step.name << ": " << r.reason.toStdString();
        EXPECT_FALSE(r.settingsBefore.isEmpty()) << step.name;
        EXPECT_FALSE(r.settingsAfter.isEmpty()) << step.name;
    }
    EXPECT_EQ(module.Address(), 30);
    // The register counts tenths: the typed 1.5 is held as 15, and must still be there after the
    // profile, which names only the interval, and the move.
    EXPECT_EQ(*module.ReadRegister(reg::kOffset, w.sched.now()), 15);
    EXPECT_EQ(*module.ReadRegister(reg::kInterval, w.sched.now()), 45);
}

}  // namespace
}  // namespace tqm::testing
