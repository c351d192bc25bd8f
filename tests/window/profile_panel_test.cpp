// The window's 保存配置… / 载入配置… / 比较 on a simulated module, through the window's request
// cycle, in virtual time.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "module/registers.h"
#include "support/desk_module.h"
#include "support/fakes.h"
#include "window/profile_panel.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

struct Sink : RecordSink {
    std::vector<OperationRecord> kept;
    QString Record(const OperationRecord& r) override {
        kept.push_back(r);
        return {};
    }
};

// One simulated module on COM1 with the window open on it. The panel shares the window's form,
// request cycle and dialogs, so its frames can be counted on port 1 and its messages read through
// lastBox(). The file dialogs give answer when saving and openAnswer when loading or comparing.
struct PanelDesk {
    WindowWorld w;
    std::unique_ptr<ModuleModel> module;
    AnsweringFileDialogs files;
    Sink sink;
    std::unique_ptr<ProfilePanel> panel;
    QTemporaryDir dir;

    // The port choice is stored before load(), the module is attached before the port opens, and
    // its own address is typed before the panel asks anything.
    explicit PanelDesk(const ModuleConfig& config = DeskModule()) {
        w.ports.addPort(1);
        w.settings.values["Config/ComPort"] = "1";
        w.settings.values["Config/Baudrate"] = "5";
        module = std::make_unique<ModuleModel>(config, w.sched.now());
        w.ports.attach(1, *module);
        w.load();
        w.form().UserTyped("Slaveaddr", QString::number(config.address));
        w.window->Click("cmdOpenPort");
        EXPECT_TRUE(w.ports.isOpen(1));
        panel = std::make_unique<ProfilePanel>(w.form(), w.window->requests(), w.dialogs, files);
        panel->setRecordSink(&sink);
        w.dialogs.shown.clear();
    }
    // The panel was given the window's form and request cycle, so it goes before the window
    // unloads.
    ~PanelDesk() {
        panel.reset();
        w.window->Unload();
    }
    // Runs virtual time until the operation has ended (its message box is shown).
    void finish() {
        // The limit keeps an operation that does not end from hanging the test; the check after it
        // then fails.
        w.sched.advanceUntil([this] { return !panel->busy(); }, 20000);
        EXPECT_FALSE(panel->busy());
    }
    QString lastBox() const {
        return w.dialogs.shown.empty() ? QString() : w.dialogs.shown.back().text;
    }
    // Asks the model directly, so the look adds no frame to the port. The result is dereferenced
    // unchecked: r must be a register the model can read.
    std::uint16_t reg(std::uint16_t r) { return *module->ReadRegister(r, w.sched.now()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
    void write(const QString& file, const QByteArray& text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

TEST(ProfilePanel, SaveWritesTheModulesSettingsAsAProfile) {
    PanelDesk d;
    d.files.answer = d.path("saved.json");
    d.panel->Save();
    d.finish();
    EXPECT_EQ(d.lastBox(), QStringLiteral("配置已保存: %1").arg(d.files.answer));
    QFile f(d.files.answer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const ProfileRead r = ReadProfile(f.readAll());
    ASSERT_TRUE(r.profile) << r.refusals.join('\n').toStdString();
    ASSERT_EQ(r.profile->settings.size(), 12u);
    for (const ProfileSetting& s : r.profile->settings)
        EXPECT_EQ(s.value, d.reg(s.reg->address)) << s.reg->name;
    // The id is kept under source, apart from the settings; a profile that lists it as a setting
    // is refused.
    EXPECT_EQ(r.profile->source["id"].toInt(), d.reg(reg::kRandomId));
    EXPECT_EQ(d.files.filters.last(), "配置文件 (*.json)");

    // Cancelled: nothing is read, nothing said.
    const std::size_t frames = d.w.ports.written(1).size();
    d.files.answer.clear();
    d.panel->Save();
    // No finish() here: a cancelled dialog must leave the panel idle as soon as Save() returns.
    EXPECT_FALSE(d.panel->busy());
    EXPECT_EQ(d.w.ports.written(1).size(), frames);
}

TEST(ProfilePanel, CompareNamesWhatDiffers) {
    PanelDesk d;
    d.write(d.path("p.json"), R"({"format":"tqm8lk-profile","version":1,
        "settings":{"offset":-0.5,"baud-rate":19200,"sensor-type":"SHT30"}})");
    d.files.openAnswer = d.path("p.json");
    d.panel->Compare();
    d.finish();
    // Offset and sensor type already match, so only the baud rate is named.
    EXPECT_EQ(d.lastBox(), "模块与配置不同:\nbaud-rate: 模块 9600 baud, 配置 19200 baud");
    // Code 6 is 19200 baud, the profile's value. The 3 in the next box counts the settings this
    // profile names, not the 12 of a saved one.
    d.module->WriteRegister(reg::kBaud, 6, d.w.sched.now());
    d.panel->Compare();
    d.finish();
    EXPECT_EQ(d.lastBox(), "模块与配置一致 (3 项)");
    EXPECT_TRUE(d.sink.kept.empty()) << "a comparison writes nothing and leaves no record";
}

TEST(ProfilePanel, LoadWritesWhatDiffersReadsItBackAndSaysWhatNeedsARestart) {
    PanelDesk d;
    d.write(d.path("p.json"), R"({"format":"tqm8lk-profile","version":1,
        "settings":{"offset":1.2,"parity":"even","station-address":9,"update-time":3}})");
    d.files.openAnswer = d.path("p.json");
    d.panel->Load();
    d.finish();
    // Four settings are given but update-time is already 3, so three change; of these only parity
    // waits for a restart.
    EXPECT_EQ(d.lastBox(), "配置已写入 (3 项改变)\n重启后生效: parity");
    EXPECT_EQ(d.w.dialogs.shown.back().icon, Dialogs::Icon::Information);
    // The register holds tenths: 1.2 becomes 12.
    EXPECT_EQ(d.reg(reg::kOffset), 12);
    EXPECT_EQ(d.reg(reg::kParity), 2);
    EXPECT_EQ(d.module->Address(), 9);
    ASSERT_EQ(d.sink.kept.size(), 1u);
    const OperationRecord& r = d.sink.kept[0];
    EXPECT_EQ(r.kind, OperationKind::ProfileApply);
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.port, "COM1");
    EXPECT_EQ(r.moduleId, ModuleId(d.reg(reg::kRandomId)));
    // The identity has the station as it was before the load, 7, while settingsAfter has the new
    // 9.
    EXPECT_EQ(r.identity["station-address"], 7);
    EXPECT_DOUBLE_EQ(r.settingsBefore["offset"].toDouble(), -0.5);
    EXPECT_DOUBLE_EQ(r.settingsAfter["offset"].toDouble(), 1.2);
    EXPECT_EQ(r.settingsAfter["station-address"], 9);
}

TEST(ProfilePanel, LoadFailsWithItsReason) {
    PanelDesk d;
    // The module does not keep a write to the offset, which shows when the register is read back
    // and still holds -0.5.
    d.module->Faults().forgetWrites = {reg::kOffset};
    d.write(d.path("p.json"),
            R"({"format":"tqm8lk-profile","version":1,"settings":{"offset":1.2}})");
    d.files.openAnswer = d.path("p.json");
    d.panel->Load();
    d.finish();
    EXPECT_EQ(d.lastBox(), "配置写入失败: offset: wrote 1.2 °C, read back -0.5 °C");
    EXPECT_EQ(d.w.dialogs.shown.back().icon, Dialogs::Icon::Warning);
    // A failed load leaves a record too, with the box's reason but not its heading.
    ASSERT_EQ(d.sink.kept.size(), 1u);
    EXPECT_FALSE(d.sink.kept[0].passed);
    EXPECT_EQ(d.sink.kept[0].reason, "offset: wrote 1.2 °C, read back -0.5 °C");
}

TEST(ProfilePanel, ABadProfileIsRefusedBeforeAnythingIsSent) {
    PanelDesk d;
    d.write(d.path("p.json"), R"({"format":"tqm8lk-profile","version":1,
        "settings":{"offset":20,"id":3}})");
    d.files.openAnswer = d.path("p.json");
    const std::size_t frames = d.w.ports.written(1).size();
    d.panel->Load();
    // The refusal comes within Load() itself, with no virtual time run, and one box lists both bad
    // settings.
    EXPECT_FALSE(d.panel->busy());
    EXPECT_EQ(d.lastBox(), "配置文件有误:\nid: read only\noffset: 20 is outside -12.8 ... 12.7");
    EXPECT_EQ(d.w.ports.written(1).size(), frames);
    EXPECT_TRUE(d.sink.kept.empty());
}

TEST(ProfilePanel, ASilentModuleSaysWhy) {
    PanelDesk d;
    d.module->Faults().silent = true;
    d.files.answer = d.path("saved.json");
    d.panel->Save();
    d.finish();
    // The first setting asked for goes unanswered, and that ends the save before a file is made.
    EXPECT_EQ(d.lastBox(), "读取配置失败: station-address: no reply");
    EXPECT_FALSE(QFile::exists(d.files.answer));
}

}  // namespace
}  // namespace tqm::testing
