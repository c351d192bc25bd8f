// The bus window's logic over the main window's logic, in virtual time: a simulated line with
// several modules on the window's port, surveyed through the window's request cycle, one request
// at a time; the table, its CSV, the pick into the main window and re-addressing.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "bus/survey_table.h"
#include "module/registers.h"
#include "sim/model/line_model.h"
#include "sim/model/module_model.h"
#include "support/real_line_cases.h"
#include "tests/window/window_world.h"
#include "window/click_table.h"
#include "window/control_names.h"
#include "window/request_cycle.h"
#include "window/survey_panel.h"

namespace tqm::testing {
namespace {

LineSettings Line(std::int32_t baud, ModuleParity parity = ModuleParity::None, int stop = 1) {
    return LineSettings{baud, parity, stop, 8};
}

// The main window's logic with its survey panel, on COM3, with any number of modules
// on its line.
struct SurveyWorld : WindowWorld {
    static constexpr int kPort = 3;
    std::vector<std::unique_ptr<ModuleModel>> modules;
    SurveyPanel* panel = nullptr;  // the composition root's
    // Requests on the line now and at most at once, and every frame sent.
    int onLine = 0;
    int mostOnLine = 0;
    int sent = 0;

    SurveyWorld() {
        ports.addPort(1);
        ports.addPort(kPort);
        load();
        selectPort(kPort);
        panel = &main->survey();
        LineExchange& x = window->requests().exchange();
        x.Sent.connect([this](const Bytes&) {
            ++sent;
            mostOnLine = std::max(mostOnLine, ++onLine);
        });
        x.Finished.connect([this](const Request&, const Outcome&) { onLine = 0; });
    }
    ~SurveyWorld() {
        panel = nullptr;
        window = nullptr;
        main.reset();
        ports.detach(kPort);
    }

    void selectPort(int port) {
        const int i =
            int(form().items(names::kComboPort).indexOf(QStringLiteral("COM%1").arg(port)));
        ASSERT_GE(i, 0);
        form().setListIndex(names::kComboPort, i);
    }
    ModuleModel& join(std::uint8_t address, LineSettings line = {}, std::uint32_t seed = 0,
                      std::uint32_t turnaroundMs = 5) {
        ModuleConfig c;
        c.address = address;
        c.line = line;
        c.seed = seed != 0 ? seed : 1000U + address;
        c.turnaroundMs = turnaroundMs;
        modules.push_back(std::make_unique<ModuleModel>(c, sched.now()));
        ports.join(kPort, *modules.back());
        return *modules.back();
    }
    ModuleModel* module(std::uint8_t address) {
        for (auto& m : modules) {
            if (m->Address() == address)
                return m.get();
        }
        return nullptr;
    }
    std::uint16_t idOf(ModuleModel& m) { return *m.ReadRegister(reg::kRandomId, sched.now()); }
    // Runs what the panel started until it ends (at most ten virtual minutes).
    bool finish() {
        return sched.advanceUntil([this] { return !panel->running(); }, 600000);
    }
    const StationReport* row(std::uint8_t address) const {
        for (const StationReport& s : panel->report().stations) {
            if (s.address == address)
                return &s;
        }
        return nullptr;
    }
    int rowIndex(std::uint8_t address) const {
        const auto& rows = panel->report().stations;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].address == address)
                return int(i);
        }
        return -1;
    }
    std::vector<std::uint8_t> addresses() const {
        std::vector<std::uint8_t> a;
        for (const StationReport& s : panel->report().stations)
            a.push_back(s.address);
        return a;
    }
    // The survey at the main window's own settings only, as most tests need.
    void onlyAt(const LineSettings& line) {
        form().setListIndex(names::kCombt,
                            int(form().items(names::kCombt).indexOf(QString::number(line.baud))));
        form().setListIndex(names::kParity, int(line.parity));
        form().setListIndex(names::kStopBit, line.stopBits - 1);
        panel->setOnlyWindowSettings(true);
    }
};

TEST(SurveyPanel, FindsModulesAtMixedAddressesAndSettingsOneRequestAtATime) {
    SurveyWorld w;
    ModuleModel& a = w.join(3);
    ModuleModel& b = w.join(58);
    ModuleModel& c = w.join(200, Line(19200, ModuleParity::Even));
    int changes = 0;
    w.panel->Changed.connect([&] { ++changes; });
    ASSERT_TRUE(w.panel->Start());
    EXPECT_TRUE(w.panel->running());
    // The port panel and the groups are the survey's while it runs.
    EXPECT_FALSE(w.form().enabled(names::kCmdOpenPort));
    EXPECT_FALSE(w.form().enabled(names::kCombt));
    EXPECT_FALSE(w.form().enabled(QStringLiteral("Command8")));
    ASSERT_TRUE(w.finish());

    EXPECT_EQ(w.addresses(), (std::vector<std::uint8_t>{3, 58, 200}));
    EXPECT_TRUE(w.panel->report().noisy.empty());
    for (ModuleModel* m : {&a, &b, &c}) {
        const StationReport* r = w.row(m->Address());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->verdict, Verdict::Module) << int(m->Address()) << r->evidence.toStdString();
        EXPECT_EQ(r->id, w.idOf(*m));
        EXPECT_EQ(r->line, m->Address() == 200 ? Line(19200, ModuleParity::Even) : Line(9600));
        EXPECT_TRUE(r->temperatureTenths.has_value());
    }
    // Never two requests on the line, and every step the survey made went out.
    EXPECT_EQ(w.mostOnLine, 1);
    EXPECT_EQ(w.sent, w.panel->stepsSent());
    EXPECT_GT(w.sent, 2 * 247);
    EXPECT_FALSE(w.panel->stopped());
    EXPECT_EQ(w.panel->percent(), 100);
    EXPECT_GT(changes, w.sent);  // the phase followed every step
    EXPECT_TRUE(w.dialogs.shown.empty()) << w.dialogs.texts().join('|').toStdString();
    // The port is closed and the panel the technician's again.
    EXPECT_FALSE(w.window->requests().portOpen());
    EXPECT_TRUE(w.form().enabled(names::kCmdOpenPort));
    EXPECT_TRUE(w.form().enabled(names::kCombt));
    EXPECT_TRUE(w.form().enabled(QStringLiteral("Command8")));
    // The monitor showed the frames as usual.
    EXPECT_TRUE(w.monitor().contains(QStringLiteral("发送: "))) << w.monitor().toStdString();
}

// The line's health per row, as tqm8lk-cli survey prints it: through an adapter that echoes,
// every request of the clean module's came back as its echo; the two modules sharing an address
// collide at every read.
TEST(SurveyPanel, EachRowsHealthAsTheCommandLinePrintsIt) {
    SurveyWorld w;
    AdapterModel a;
    a.echo = true;
    w.ports.setAdapter(SurveyWorld::kPort, a);
    w.join(5, Line(9600), 0, 30);
    w.join(12, Line(9600), 20);
    w.join(12, Line(9600), 21);
    w.onlyAt(Line(9600));
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    ASSERT_NE(w.row(5), nullptr);
    ASSERT_NE(w.row(12), nullptr);

    const StationStats* clean = w.panel->Health(*w.row(5));
    ASSERT_NE(clean, nullptr);
    EXPECT_GT(clean->requests, 1);
    EXPECT_EQ(clean->answers, clean->requests);
    EXPECT_EQ(clean->echoes, clean->requests);
    EXPECT_EQ(clean->heldUs, 0u);
    EXPECT_GE(clean->MedianTurnaroundUs(), 30000u);
    EXPECT_LT(clean->MedianTurnaroundUs(), 40000u);
    const QStringList cells = w.panel->HealthCells(*w.row(5));
    ASSERT_EQ(cells.size(), SurveyPanel::kHealthColumns);
    ASSERT_EQ(SurveyPanel::HealthColumns().size(), SurveyPanel::kHealthColumns);
    EXPECT_EQ(cells[0], QString::number(clean->requests));
    EXPECT_EQ(cells[1], QStringLiteral("0"));
    EXPECT_TRUE(cells[2].startsWith(QStringLiteral("3"))) << cells[2].toStdString();
    EXPECT_EQ(cells[3], QStringLiteral("0.0 ms"));
    EXPECT_EQ(cells[4], QStringLiteral("有 (%1)").arg(clean->requests));
    EXPECT_EQ(cells[5], QStringLiteral("0"));
    EXPECT_EQ(cells[6], QStringLiteral("0"));

    const StationStats* shared = w.panel->Health(*w.row(12));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->answers, 0);
    EXPECT_EQ(shared->crcErrors, shared->requests);
    const QStringList collided = w.panel->HealthCells(*w.row(12));
    EXPECT_EQ(collided[1], QString::number(shared->requests));
    EXPECT_EQ(collided[5], QString::number(shared->requests));

    // A new survey starts its health afresh.
    w.ports.setAdapter(SurveyWorld::kPort, AdapterModel{});
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    ASSERT_NE(w.row(5), nullptr);
    EXPECT_EQ(w.panel->Health(*w.row(5))->echoes, 0);
    EXPECT_EQ(w.panel->HealthCells(*w.row(5))[4], QStringLiteral("无"));
}

TEST(SurveyPanel, TwoModulesOnOneAddressAreFlaggedBesideACleanOne) {
    SurveyWorld w;
    w.join(7, {}, 71);
    w.join(7, {}, 72, 6);
    ModuleModel& clean = w.join(12);
    w.onlyAt(Line(9600));
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    ASSERT_EQ(w.addresses(), (std::vector<std::uint8_t>{7, 12}));
    EXPECT_EQ(w.row(7)->verdict, Verdict::SharedAddress) << w.row(7)->evidence.toStdString();
    EXPECT_FALSE(w.row(7)->evidence.isEmpty());
    EXPECT_EQ(w.row(12)->verdict, Verdict::Module);
    EXPECT_EQ(w.row(12)->id, w.idOf(clean));
    EXPECT_EQ(w.mostOnLine, 1);
    // A shared address is never picked or moved.
    const QString address = w.form().text(names::kSlaveaddr);
    EXPECT_FALSE(w.panel->Pick(w.rowIndex(7)));
    EXPECT_EQ(w.form().text(names::kSlaveaddr), address);
    EXPECT_FALSE(w.panel->ReAddress(w.rowIndex(7), 9));
    EXPECT_EQ(w.dialogs.shown.size(), 2u);
}

// --- Stop: within one address, at every phase ---

struct StopCase {
    const char* name;
    SurveyPhase phase;  // stop once the survey has sent a step of this phase
};

class SurveyPanelStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(SurveyPanelStop, ActsOnceTheRequestOnTheLineHasEnded) {
    SurveyWorld w;
    w.join(5);
    w.join(9);
    w.panel->setTurnaroundMs(20);
    bool stopping = false;
    // Stopped from the progress report of the step, as the window's 停止 can be pressed while
    // the step is on the line.
    w.panel->Changed.connect([&] {
        if (stopping || !w.panel->surveying() || w.sent == 0)
            return;
        const QString& p = w.panel->phaseText();
        const bool match =
            (GetParam().phase == SurveyPhase::Settings && p.contains(QStringLiteral("设置"))) ||
            (GetParam().phase == SurveyPhase::Sweep && p.contains(QStringLiteral("扫描地址 6"))) ||
            (GetParam().phase == SurveyPhase::Identify && p.contains(QStringLiteral("读取地址 9")));
        if (!match)
            return;
        stopping = true;
    });
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.sched.advanceUntil([&] { return stopping; }, 600000)) << GetParam().name;
    // The step on the line at the stop: its request on the wire, its time-out.
    const int sentAtStop = w.panel->stepsSent();
    const std::uint32_t timeoutMs = w.panel->stepTimeoutMs();
    ASSERT_GT(timeoutMs, 0u);
    const std::uint64_t stopAt = w.sched.now();
    w.panel->Stop();
    ASSERT_TRUE(w.finish());
    // Nothing was sent after it, and it ended within its time-out.
    EXPECT_EQ(w.panel->stepsSent(), sentAtStop) << GetParam().name;
    EXPECT_EQ(w.sent, sentAtStop) << GetParam().name;
    EXPECT_LE(w.sched.now() - stopAt, 2 * timeoutMs + 100) << GetParam().name;
    EXPECT_TRUE(w.panel->stopped());
    EXPECT_FALSE(w.window->requests().portOpen());
    EXPECT_TRUE(w.form().enabled(names::kCmdOpenPort));
    // What was read is kept: module 5 was read fully before the sweep reached 6.
    if (GetParam().phase != SurveyPhase::Settings) {
        ASSERT_NE(w.row(5), nullptr);
        EXPECT_EQ(w.row(5)->verdict, Verdict::Module);
    }
}

const StopCase kStops[] = {
    {"settings", SurveyPhase::Settings},
    {"sweep", SurveyPhase::Sweep},
    {"identify", SurveyPhase::Identify},
};
INSTANTIATE_TEST_SUITE_P(Phases, SurveyPanelStop, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SurveyPanel, APortPulledOutEndsTheSurveyWithWhatWasReadAndSaysSo) {
    SurveyWorld w;
    w.join(2);
    w.join(90);
    w.onlyAt(Line(9600));
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.sched.advanceUntil(
        [&] { return w.panel->phaseText().contains(QStringLiteral("扫描地址 50 ")); }, 600000));
    w.ports.unplug(SurveyWorld::kPort);
    ASSERT_TRUE(w.finish());
    EXPECT_TRUE(w.panel->stopped());
    EXPECT_EQ(w.addresses(), (std::vector<std::uint8_t>{2}));
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text, QStringLiteral("串口已断开!"));
    EXPECT_TRUE(w.form().enabled(names::kCmdOpenPort));
    EXPECT_TRUE(w.form().enabled(names::kCombt));
}

TEST(SurveyPanel, PickSelectsPortSettingsAndAddressReadyToRead) {
    SurveyWorld w;
    ModuleModel& m = w.join(42, Line(19200, ModuleParity::Odd, 2));
    w.panel->setTurnaroundMs(10);
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    ASSERT_EQ(w.addresses(), (std::vector<std::uint8_t>{42}));
    // Another port and other settings meanwhile in the main window.
    w.selectPort(1);
    w.form().setListIndex(names::kCombt, 0);
    w.form().setText(names::kSlaveaddr, QStringLiteral("1"));

    ASSERT_TRUE(w.panel->Pick(0));
    EXPECT_EQ(w.form().text(names::kComboPort), QStringLiteral("COM3"));
    EXPECT_EQ(w.form().text(names::kCombt), QStringLiteral("19200"));
    EXPECT_EQ(w.form().listIndex(names::kParity), 1);
    EXPECT_EQ(w.form().listIndex(names::kStopBit), 1);
    EXPECT_EQ(w.form().text(names::kSlaveaddr), QStringLiteral("42"));
    // Opened as usual, the port reads the module at the address picked.
    ASSERT_TRUE(w.window->clicks().Press(names::kCmdOpenPort));
    ASSERT_TRUE(w.window->requests().portOpen());
    std::optional<Outcome> got;
    ASSERT_TRUE(w.window->requests().Send(ReadRequest(42, reg::kRandomId, 1),
                                          [&](const Outcome& o) { got = o; }));
    ASSERT_TRUE(w.sched.advanceUntil([&] { return got.has_value(); }, 2000));
    ASSERT_TRUE(got->ok()) << got->Why().toStdString();
    EXPECT_EQ(got->value, w.idOf(m));
}

// --- Re-addressing the module picked ---

struct MoveCase {
    const char* name;
    int to;
    bool listed;  // the new address is in use by a module the survey listed
    bool hidden;  // ... or by one that joined the line after the survey
    bool moves;
};

class SurveyPanelMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SurveyPanelMove, ToAFreeAddressOnlyReadBackThere) {
    const MoveCase& c = GetParam();
    SurveyWorld w;
    ModuleModel& m = w.join(10);
    w.join(20);
    w.onlyAt(Line(9600));
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    ASSERT_EQ(w.addresses(), (std::vector<std::uint8_t>{10, 20}));
    if (c.hidden)
        w.join(static_cast<std::uint8_t>(c.to), {}, 555);
    const int sentBefore = w.sent;
    int finished = 0;
    w.panel->Finished.connect([&] { ++finished; });

    const bool started = w.panel->ReAddress(w.rowIndex(10), c.to);
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.mostOnLine, 1);
    if (c.moves) {
        EXPECT_TRUE(started);
        EXPECT_EQ(w.panel->lastMove(), ReAddressing::Result::Moved);
        EXPECT_EQ(m.Address(), c.to);
        EXPECT_EQ(w.addresses(), (std::vector<std::uint8_t>{20, static_cast<std::uint8_t>(c.to)}));
        EXPECT_EQ(w.row(static_cast<std::uint8_t>(c.to))->id, w.idOf(m));
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(w.dialogs.shown.empty()) << w.dialogs.texts().join('|').toStdString();
        return;
    }
    // Refused: nothing written, the table as it was, and a message naming the address.
    EXPECT_EQ(m.Address(), 10);
    EXPECT_EQ(w.addresses(), (std::vector<std::uint8_t>{10, 20}));
    EXPECT_EQ(w.panel->lastMove(), ReAddressing::Result::Refused);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_TRUE(w.dialogs.shown[0].text.contains(QStringLiteral("地址 %1 已被占用").arg(c.to)))
        << w.dialogs.shown[0].text.toStdString();
    if (c.listed) {
        EXPECT_FALSE(started);
        EXPECT_EQ(w.sent, sentBefore);  // known from the table: nothing sent
    }
    if (c.hidden) {
        EXPECT_TRUE(started);
        EXPECT_GT(w.sent, sentBefore);  // found on the line
        ASSERT_NE(w.module(static_cast<std::uint8_t>(c.to)), nullptr);
    }
    EXPECT_TRUE(w.form().enabled(names::kCmdOpenPort));
}

const MoveCase kMoves[] = {
    {"free", 33, false, false, true},
    {"listed", 20, true, false, false},
    {"on_the_line", 44, false, true, false},
};
INSTANTIATE_TEST_SUITE_P(Table, SurveyPanelMove, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SurveyPanel, CsvHasTheColumnsOfTheCommandLinesTable) {
    SurveyWorld w;
    ModuleModel& m = w.join(4);
    w.join(9, {}, 91);
    w.join(9, {}, 92, 6);
    w.onlyAt(Line(9600));
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    QTemporaryDir dir;
    AnsweringFileDialogs files;
    files.answer = dir.filePath(QStringLiteral("line.csv"));
    ASSERT_TRUE(w.panel->SaveCsv(files));
    QFile f(files.answer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();  // header, two rows, ""
    EXPECT_EQ(lines[0], QStringLiteral("address,settings,id,sensor,temperature,verdict,evidence"));
    const QStringList module = lines[1].split(',');
    ASSERT_GE(module.size(), 7);
    EXPECT_EQ(module.mid(0, 3), (QStringList{"4", "9600 8N1", QString::number(w.idOf(m))}));
    EXPECT_EQ(module[4], SurveyTemperatureText(*w.row(4)));
    EXPECT_EQ(module[5], QStringLiteral("module"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("9,9600 8N1,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",shared address,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].isEmpty());
    // A cancelled dialog writes nothing.
    files.answer.clear();
    EXPECT_FALSE(w.panel->SaveCsv(files));
}

TEST(SurveyPanel, TheEstimateBeforeStartIsTheEnginesWorstCase) {
    SurveyWorld w;
    w.panel->setTurnaroundMs(10);
    BusSurvey all(w.panel->Options());
    EXPECT_EQ(w.panel->SettingsEstimateUs(), all.SettingsEstimateUs());
    // Rounded up to the tenth of a second.
    const std::uint64_t tenths = (all.SettingsEstimateUs() + 99999) / 100000;
    const QString seconds = QString::number(static_cast<double>(tenths) / 10, 'f', 1);
    EXPECT_TRUE(w.panel->EstimateText().contains(seconds)) << w.panel->EstimateText().toStdString();
    // More turnaround, a longer wait.
    w.panel->setTurnaroundMs(100);
    EXPECT_GT(w.panel->SettingsEstimateUs(), all.SettingsEstimateUs());
    // Only the window's settings: one probe and one sweep, and the survey of an empty line
    // there takes no longer than said.
    w.onlyAt(Line(9600));
    w.panel->setTurnaroundMs(10);
    const std::uint64_t saidUs = w.panel->SettingsEstimateUs();
    const std::uint64_t start = w.sched.now();
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    EXPECT_TRUE(w.panel->report().stations.empty());
    EXPECT_EQ(w.sent, 1);  // the probe: nothing answered, nothing swept
    EXPECT_LE((w.sched.now() - start) * 1000, saidUs + 25000);
}

TEST(SurveyPanel, OnlyTheWindowsSettingsRefusesARateTheModuleDoesNotHave) {
    SurveyWorld w;
    w.join(5);
    w.panel->setOnlyWindowSettings(true);
    for (const char* rate : {"300", "43000", ""}) {
        SCOPED_TRACE(rate);
        w.form().setListIndex(names::kCombt, int(w.form().items(names::kCombt).indexOf(rate)));
        EXPECT_EQ(w.panel->SettingsEstimateUs(), 0u);
        EXPECT_TRUE(w.panel->EstimateText().contains(QStringLiteral("不是模块的波特率")));
        const std::size_t shown = w.dialogs.shown.size();
        EXPECT_FALSE(w.panel->Start());
        EXPECT_FALSE(w.panel->running());
        EXPECT_EQ(w.dialogs.shown.size(), shown + 1);
    }
    EXPECT_EQ(w.sent, 0);
}

// A move on the bus window leaves one record: the id read at the old address, the address
// before and after, the port, whose it is; a refused move a failed one; a record the store
// cannot keep is said.
struct MoveSink : RecordSink {
    std::vector<OperationRecord> kept;
    QString refused;
    QString Record(const OperationRecord& r) override {
        if (!refused.isEmpty())
            return refused;
        kept.push_back(r);
        return {};
    }
};

TEST(SurveyPanelMoveRecords, EachMoveLeavesOneRecord) {
    SurveyWorld w;
    MoveSink sink;
    const QDateTime epoch(QDate(2026, 12, 14), QTime(9, 0));
    w.panel->setRecords(&sink, RecordAuthor{QStringLiteral("line-4"), QStringLiteral("李工")},
                        [&] { return epoch.addMSecs(qint64(w.sched.now())); });
    ModuleModel& m = w.join(10);
    w.join(20);
    w.onlyAt(Line(9600));
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    EXPECT_TRUE(sink.kept.empty());  // a survey changes nothing

    ASSERT_TRUE(w.panel->ReAddress(w.rowIndex(10), 30));
    ASSERT_TRUE(w.finish());
    ASSERT_EQ(sink.kept.size(), 1u);
    const OperationRecord& r = sink.kept[0];
    EXPECT_EQ(r.kind, OperationKind::Readdress);
    EXPECT_EQ(r.moduleId, ModuleId(w.idOf(m)));
    EXPECT_EQ(r.port, QStringLiteral("COM3"));
    EXPECT_EQ(r.station, QStringLiteral("line-4"));
    EXPECT_EQ(r.operatorName, QStringLiteral("李工"));
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.settingsBefore, (QJsonObject{{"station-address", 10}}));
    EXPECT_EQ(r.settingsAfter, (QJsonObject{{"station-address", 30}}));
    EXPECT_GT(r.ended, r.started);

    // One hidden at 40 joined after the survey: the move is refused on the line.
    w.join(40, {}, 555);
    ASSERT_TRUE(w.panel->ReAddress(w.rowIndex(30), 40));
    ASSERT_TRUE(w.finish());
    ASSERT_EQ(sink.kept.size(), 2u);
    EXPECT_FALSE(sink.kept[1].passed);
    EXPECT_FALSE(sink.kept[1].reason.isEmpty());
    EXPECT_EQ(sink.kept[1].moduleId, ModuleId(w.idOf(m)));
    EXPECT_TRUE(sink.kept[1].settingsAfter.isEmpty());
    EXPECT_EQ(m.Address(), 30);

    w.dialogs.shown.clear();
    sink.refused = QStringLiteral("database or disk is full");
    ASSERT_TRUE(w.panel->ReAddress(w.rowIndex(30), 31));
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(m.Address(), 31);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text, QStringLiteral("记录未能保存: database or disk is full"));
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// --- Slow modules: the sweep's wait is learned from the probe's answers ---

class SurveyPanelSlow : public ::testing::TestWithParam<SlowLine> {};

TEST_P(SurveyPanelSlow, FindsEveryModuleWithinItsEstimate) {
    const SlowLine& k = GetParam();
    SurveyWorld w;
    for (const std::uint8_t a : {3, 17, 200})
        w.join(a, k.line, 0, k.turnaroundMs);
    w.onlyAt(k.line);
    ASSERT_EQ(w.panel->turnaroundMs(), 0u);  // learned, unless the technician sets one
    const std::uint64_t probesUs = w.panel->SettingsEstimateUs();
    std::uint64_t sweepUs = 0;
    std::uint64_t moduleUs = 0;
    w.panel->Changed.connect([&] {
        const BusSurvey* s = w.panel->survey();
        if (sweepUs == 0 && s != nullptr && s->phase() == SurveyPhase::Sweep) {
            sweepUs = s->SweepEstimateUs(0);
            moduleUs = s->ModuleEstimateUs(0);
            EXPECT_TRUE(w.panel->phaseText().contains(
                QStringLiteral("每个地址等 %1 毫秒").arg(s->SweepTimeoutMs(0))))
                << w.panel->phaseText().toStdString();
        }
    });
    const std::uint64_t start = w.sched.now();
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    const std::uint64_t tookUs = (w.sched.now() - start) * 1000;
    EXPECT_EQ(w.addresses(), (std::vector<std::uint8_t>{3, 17, 200}))
        << w.panel->phaseText().toStdString();
    for (const StationReport& r : w.panel->report().stations)
        EXPECT_EQ(r.verdict, Verdict::Module) << int(r.address) << r.evidence.toStdString();
    ASSERT_GT(sweepUs, 0u);
    // The window's whole milliseconds add at most one to each of its steps.
    EXPECT_LE(tookUs, probesUs + sweepUs + 3 * moduleUs + 1000u * std::uint64_t(w.sent));
    EXPECT_LE(sweepUs, 247 * (k.turnaroundMs * 1000 * 5 / 4 + 30000));
    EXPECT_TRUE(w.dialogs.shown.empty()) << w.dialogs.texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, SurveyPanelSlow, ::testing::ValuesIn(AllSlowLines()), SlowLineName);

// Behind the adapters technicians have: a latency timer that hands each answer over in one lump
// up to its period late, an echo of every request. The sweep's wait must cover both, or a late
// answer runs into the next address's read (a phantom station, a noisy line, reads lost).
class SurveyPanelRealLine : public ::testing::TestWithParam<RealLine> {};

TEST_P(SurveyPanelRealLine, FindsEveryModuleWithEveryReadValid) {
    const RealLine& k = GetParam();
    SurveyWorld w;
    AdapterModel adapter;
    adapter.latencyMs = k.latencyMs;
    adapter.echo = k.echo;
    w.ports.setAdapter(SurveyWorld::kPort, adapter);
    const LineSettings line{9600, ModuleParity::None, 1, 8};
    for (const std::uint8_t a : {3, 17, 200})
        w.join(a, line, 0, k.turnaroundMs);
    w.onlyAt(line);
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.addresses(), (std::vector<std::uint8_t>{3, 17, 200}))
        << w.panel->phaseText().toStdString();
    for (const StationReport& r : w.panel->report().stations) {
        EXPECT_EQ(r.verdict, Verdict::Module) << int(r.address) << r.evidence.toStdString();
        EXPECT_TRUE(r.id.has_value()) << int(r.address);
        EXPECT_TRUE(r.sensorType.has_value()) << int(r.address);
        EXPECT_EQ(r.reads.reads, r.reads.good) << int(r.address) << r.evidence.toStdString();
        EXPECT_EQ(r.reads.crcErrors, 0) << int(r.address);
    }
    EXPECT_TRUE(w.panel->report().noisy.empty());
    EXPECT_TRUE(w.dialogs.shown.empty()) << w.dialogs.texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, SurveyPanelRealLine, ::testing::ValuesIn(AllRealLines()),
                         RealLineName);

// Every setting tried (the default), a module at 19200 8O1 that answers the probe and then
// falls silent: the setting is swept, and the phase's text says what was seen and what to try.
TEST(SurveyPanel, SomethingAnsweredButNoAddressDidSaysWhatToTry) {
    SurveyWorld w;
    ModuleModel& m = w.join(40, Line(19200, ModuleParity::Odd), 0, 80);
    w.panel->Changed.connect([&] {
        const BusSurvey* s = w.panel->survey();
        if (s != nullptr && s->phase() == SurveyPhase::Sweep)
            m.Faults().silent = true;
    });
    ASSERT_TRUE(w.panel->Start());
    ASSERT_TRUE(w.finish());
    EXPECT_TRUE(w.panel->report().stations.empty());
    EXPECT_TRUE(w.panel->phaseText().contains(
        QStringLiteral("19200 8O1 有应答, 但没有一个地址应答: 模块可能需要更长的时间 "
                       "(试将应答余量设为 200 ms)")))
        << w.panel->phaseText().toStdString();
}

}  // namespace
}  // namespace tqm::testing
