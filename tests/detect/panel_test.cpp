#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "detect/probe_wait.h"
#include "detect_world.h"
#include "module/line_settings.h"
#include "module/registers.h"
#include "rtu/frame_helpers.h"
#include "window/group_tables.h"
#include "window/request_cycle.h"

namespace tqm::testing {
namespace {

const std::vector<std::int32_t> kRates = {300,   600,   1200,  2400,  4800,  9600,
                                          19200, 38400, 56000, 57600, 115200};
const QString kDone = QStringLiteral("检测完成!");

QString StartLine(int port, int baud) {
    return QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(port).arg(baud);
}
QString EndLine(int port, int baud, bool ok) {
    return QStringLiteral("完成检测: COM-%1, 波特率 = %2, %3")
        .arg(port)
        .arg(baud)
        .arg(ok ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时"));
}

// Lines of every try of a port that gives no answer: every rate when the port opens, the
// first rate only when it does not.
QStringList SilentLines(int port, bool present) {
    QStringList l;
    for (std::int32_t b : kRates) {
        l << StartLine(port, b) << EndLine(port, b, false);
        if (!present)
            break;
    }
    return l;
}

ModuleConfig ModuleAt(std::int32_t baud, std::uint8_t address = 1, std::uint32_t turnaroundMs = 5) {
    ModuleConfig c;
    c.line.baud = baud;
    c.address = address;
    c.turnaroundMs = turnaroundMs;
    return c;
}

QString ModuleLine(int address, const QString& baud) {
    return QStringLiteral("模块: 地址 = %1, 波特率 = %2").arg(address).arg(baud);
}

// Every button of the parameter groups.
QStringList GroupButtonNames() {
    QStringList names;
    for (const ButtonRow& row : GroupButtons())
        names << QString::fromUtf8(row.button);
    return names;
}

// The lines of a scan whose answer comes on `port` at `baud`, with the answer's hex text and
// the line that names the module.
QStringList AnsweredLines(const std::vector<int>& present, int port, int baud, const QString& hex,
                          const QString& module) {
    QStringList l;
    for (int p = 1; p < port; ++p) {
        const bool here = std::find(present.begin(), present.end(), p) != present.end();
        l << SilentLines(p, here);
    }
    for (std::int32_t b : kRates) {
        if (b == baud)
            break;
        l << StartLine(port, b) << EndLine(port, b, false);
    }
    // The probe's answer and the confirming probe's, each as the line brought it.
    l << StartLine(port, baud) << QStringLiteral("收到: ") << QStringLiteral("    ") + hex
      << QStringLiteral("收到: ") << QStringLiteral("    ") + hex << module
      << EndLine(port, baud, true) << kDone;
    return l;
}

// The hex text of an answer line, checked to be a whole frame of the module's.
QString AnswerHex(const QStringList& lines) {
    const int i = lines.indexOf(QStringLiteral("收到: "));
    if (i < 0 || i + 1 >= lines.size() || !lines[i + 1].startsWith(QStringLiteral("    ")))
        return {};
    const QString hex = lines[i + 1].mid(4);
    const auto bytes = GetByteArrForHexString(hex, QStringLiteral(" "));
    if (!bytes || bytes->size() != 15 || !CheckCRC(*bytes, 15) || (*bytes)[1] != 0x03 ||
        (*bytes)[2] != 0x0A)
        return {};
    return hex;
}

TEST(DetectionPanel, ScanWithoutModuleReportsEveryTryAndChangesNoSelection) {
    DetectWindowWorld w;
    w.ports.addPort(1);
    w.ports.addPort(3);
    w.settings.SaveSetting("Config", "ComPort", "2");
    w.settings.SaveSetting("Config", "Baudrate", "5");
    w.load();
    ASSERT_EQ(w.form().text("ComboPort"), "COM3");
    ASSERT_EQ(w.form().text("Combt"), "9600");
    ASSERT_NE(w.detection().oAC(), nullptr);  // the window's first engine, never started
    EXPECT_FALSE(w.detection().oAC()->running());

    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    QStringList expected;
    for (int p = 1; p <= 16; ++p)
        expected << SilentLines(p, p == 1 || p == 3);
    expected << kDone;
    EXPECT_EQ(scan.lines, expected);

    // The first try begins at the click, each next one as the last ends; each probe on COM1
    // and COM3 costs its time on the line and its time-out, to the next whole millisecond.
    const int waits = 587 + 379 + 275 + 223 + 197 + 184 + 178 + 176 + 174 + 173;
    EXPECT_EQ(scan.durationMs, 2u * waits);

    EXPECT_EQ(w.form().text("ComboPort"), "COM3");
    EXPECT_EQ(w.form().listIndex("ComboPort"), 1);
    EXPECT_EQ(w.form().listIndex("Combt"), 5);
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_EQ(w.form().text("Command1"), QStringLiteral("自动查找"));
    EXPECT_FALSE(w.form().visible("Command1"));
    EXPECT_TRUE(w.form().enabled("cmdOpenPort"));
    EXPECT_FALSE(w.form().enabled("cmdClosePort"));
    EXPECT_EQ(w.form().text("Slaveaddr"), QStringLiteral("0"));
    EXPECT_EQ(w.detection().oAC(), nullptr);
    EXPECT_FALSE(w.window().requests().scanning());
    EXPECT_FALSE(w.window().oComm()->PortOpen());
    EXPECT_FALSE(w.timer1.enabled());
    // Nothing more happens afterwards.
    w.sched.advance(10000);
    EXPECT_TRUE(w.monitor().endsWith(kDone + "\r\n"));
}

class ModuleOnCom3 : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ModuleOnCom3, SelectsCom3AndTheRateOfTheTryItAnswered) {
    const std::int32_t baud = GetParam();
    DetectWindowWorld w;
    w.ports.addPort(1);
    w.ports.addPort(2);
    w.ports.addPort(4);
    ModuleModel module(ModuleAt(baud, 7));
    QString moduleLine = ModuleLine(7, QString::number(baud));
    if (baud >= 1200) {
        w.ports.attach(3, module);
    } else {
        // The module's own baud list starts at 1200; a device answering at 300 or 600 baud
        // stands in for it there, naming position 1 of that list, which is no rate.
        w.ports.answerAt(3, baud, MakeFrame("07 03 0A 00 FA 00 07 00 05 00 01 00 00").value());
        moduleLine = QStringLiteral("模块: 地址 = 7, 波特率代码 = 1 (不明)");
    }
    w.load();
    w.form().setText("CH1", "25.3");
    w.form().setText("just1", "0.5");
    w.form().setText("fhGPRSaddr", "7");
    w.form().setListIndex("bt", 5);

    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    const QString hex = AnswerHex(scan.lines);
    ASSERT_FALSE(hex.isEmpty()) << scan.lines.join("\n").toStdString();
    EXPECT_EQ(scan.lines, AnsweredLines({1, 2, 4}, 3, baud, hex, moduleLine));
    // The module's station address is where the next read goes.
    EXPECT_EQ(w.form().text("Slaveaddr"), QStringLiteral("7"));

    EXPECT_EQ(w.form().text("ComboPort"), "COM3");
    EXPECT_EQ(w.form().text("Combt"), QString::number(baud));
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_FALSE(w.window().oComm()->PortOpen());
    // The scan's start cleared the parameter boxes it may have left stale.
    EXPECT_EQ(w.form().text("CH1"), " ");
    EXPECT_EQ(w.form().text("just1"), " ");
    EXPECT_EQ(w.form().text("fhGPRSaddr"), " ");
    EXPECT_EQ(w.form().listIndex("bt"), 0);
}

INSTANTIATE_TEST_SUITE_P(AcceptedRates, ModuleOnCom3,
                         ::testing::Values(300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600,
                                           115200));

struct ListCase {
    const char* name;
    std::vector<int> listed;  // ports present at load
    int module;               // port of the module, made present after load if not listed
    std::int32_t baud;
    int storedPort;     // "ComPort" setting, 1-based
    int expectedIndex;  // ComboPort's selection after the scan
};

class ModuleAndPortList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ModuleAndPortList, SelectsThePortWhenListedAndTheRateAlways) {
    const ListCase c = GetParam();
    DetectWindowWorld w;
    for (int p : c.listed)
        w.ports.addPort(p);
    w.settings.SaveSetting("Config", "ComPort", QString::number(c.storedPort));
    w.load();
    ModuleModel module(ModuleAt(c.baud));
    w.ports.attach(c.module, module);

    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    EXPECT_TRUE(scan.lines.contains(EndLine(c.module, c.baud, true)));
    EXPECT_EQ(w.form().listIndex("ComboPort"), c.expectedIndex);
    EXPECT_EQ(w.form().text("Combt"), QString::number(c.baud));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ModuleAndPortList,
    ::testing::Values(ListCase{"OnAPortNotListed", {1, 4}, 3, 19200, 2, 1},
                      ListCase{"OnAPortNotListedNothingSelected", {1, 4}, 3, 4800, 0, -1},
                      ListCase{"OnTheSecondOfTwo", {3, 4}, 4, 9600, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A parameter button pressed at various moments of a scan: the groups are locked, so nothing
// is sent, no message is shown, the reply handling stays off and the scan ends with the find.
struct PressCase {
    const char* name;
    // When to press, relative to the start of the try on COM3 at 9600 baud when
    // onAnsweringTry, else relative to the click on Command1.
    bool onAnsweringTry;
    std::uint64_t atMs;
    bool portOpen;  // whether the press finds the engine's port open
};

class ButtonDuringScan : public ::testing::TestWithParam<PressCase> {};

TEST_P(ButtonDuringScan, IsLockedAndTheScanEndsWithTheFind) {
    const PressCase c = GetParam();
    DetectWindowWorld w;
    w.ports.addPort(1);
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(3, module);
    w.load();
    w.form().setText("Slaveaddr", "1");

    bool pressed = false;
    bool openAtPress = false;
    bool scanningAtPress = false;
    QStringList enabledAtPress;
    const auto press = [&] {
        pressed = true;
        openAtPress = w.window().oComm()->PortOpen();
        scanningAtPress = w.window().requests().scanning();
        for (const QString& b : GroupButtonNames())
            if (w.form().enabled(b))
                enabledAtPress << b;
        w.window().Click("Command8");   // read the temperature
        w.window().Click("Command20");  // read the station address
    };
    if (c.onAnsweringTry) {
        w.form().Appended.connect([&](const QString&, const QString& chunk) {
            if (chunk.startsWith(QStringLiteral("开始检测: COM-3, 波特率 = 9600")))
                w.sched.scheduleIn(c.atMs, press);
        });
        const auto scan = w.scan();
        ASSERT_TRUE(scan.ended);
    } else {
        const int before = w.monitor().size();
        w.window().Click("Command1");
        // Scheduled after the click, so at the tick's instant it runs inside the engine's
        // pause, as a click that waited in the event queue would.
        w.sched.scheduleIn(c.atMs, press);
        ASSERT_TRUE(w.sched.advanceUntil([&] { return w.monitor().endsWith(kDone + "\r\n"); },
                                         10 * 60 * 1000));
        EXPECT_EQ(w.monitor().mid(before).count(kDone), 1);
    }
    ASSERT_TRUE(pressed);
    EXPECT_EQ(openAtPress, c.portOpen);
    EXPECT_TRUE(scanningAtPress);
    EXPECT_TRUE(enabledAtPress.isEmpty()) << enabledAtPress.join(" ").toStdString();
    EXPECT_FALSE(w.monitor().contains(QStringLiteral("发送: ")));
    EXPECT_TRUE(w.dialogs.shown.empty());
    // The module heard the probe and its confirmation, and nothing else.
    EXPECT_EQ(w.ports.delivered(3), std::vector<Bytes>(2, Frame(DetectionPanel::ProbeRequest())));
    EXPECT_TRUE(w.monitor().contains(EndLine(3, 9600, true)));
    EXPECT_EQ(w.form().text("ComboPort"), "COM3");
    EXPECT_EQ(w.form().text("Combt"), "9600");
    EXPECT_FALSE(w.window().oComm()->PortOpen());
    // Free again once the scan is over.
    for (const QString& b : GroupButtonNames())
        EXPECT_TRUE(w.form().enabled(b)) << b.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ButtonDuringScan,
    ::testing::Values(
        // The click begins COM1 at 300 baud at once; a press queued for that instant finds
        // its probe waiting.
        PressCase{"AtTheClick", false, 0, true},
        // COM1 at 300 baud keeps the port 587 ms, the try at 600 baud 379 ms more.
        PressCase{"WhileAProbeWaits", false, 700, true},
        // COM3 at 9600: the first answer is in 33 ms into the try, the confirming probe
        // goes out at 37 ms and its answer is in at 70 ms.
        PressCase{"WhileTheFirstProbeWaits", true, 20, true},
        PressCase{"WhileTheConfirmationWaits", true, 50, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The stop button at each state of a scan. COM1 is present and silent, the module is on COM3 at
// 9600 baud.
struct StopCase {
    const char* name;
    bool onAnsweringTry;  // atMs counts from the start of COM3's try at 9600, else the click
    std::uint64_t atMs;
    // The last try reported before the end, and whether the scan ended on the find.
    int lastPort;
    std::int32_t lastBaud;
    bool found;
};

class StopDuringScan : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopDuringScan, EndsAfterTheCurrentTryWithThePanelAsAfterAScan) {
    const StopCase c = GetParam();
    DetectWindowWorld w;
    w.ports.addPort(1);
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(3, module);
    w.settings.SaveSetting("Config", "ComPort", "1");
    w.settings.SaveSetting("Config", "Baudrate", "3");
    w.load();
    const int before = w.monitor().size();

    QString captionAtStop;
    const auto stop = [&] {
        captionAtStop = w.form().text("Command1");
        w.window().Click("Command1");
    };
    if (c.onAnsweringTry) {
        w.form().Appended.connect([&](const QString&, const QString& chunk) {
            if (chunk.startsWith(QStringLiteral("开始检测: COM-3, 波特率 = 9600")))
                w.sched.scheduleIn(c.atMs, stop);
        });
    }
    w.window().Click("Command1");
    if (!c.onAnsweringTry)
        w.sched.scheduleIn(c.atMs, stop);
    const QString last = c.found ? kDone : QStringLiteral("检测已停止!");
    ASSERT_TRUE(
        w.sched.advanceUntil([&] { return w.monitor().endsWith(last + "\r\n"); }, 10 * 60 * 1000));
    EXPECT_EQ(captionAtStop, QStringLiteral("停止查找"));

    QStringList lines = w.monitor().mid(before).split(QStringLiteral("\r\n"));
    lines.removeLast();
    ASSERT_GE(lines.size(), 1);
    EXPECT_EQ(lines.back(), last);
    if (c.lastPort > 0) {
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[lines.size() - 2], EndLine(c.lastPort, c.lastBaud, c.found));
    } else {
        EXPECT_EQ(lines.size(), 1);
    }
    // Every try that began has ended.
    EXPECT_EQ(lines.filter(QStringLiteral("开始检测")).size(),
              lines.filter(QStringLiteral("完成检测")).size());
    EXPECT_EQ(lines.count(QStringLiteral("检测已停止!")), c.found ? 0 : 1);

    EXPECT_FALSE(w.window().oComm()->PortOpen());
    EXPECT_EQ(w.detection().oAC(), nullptr);
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_EQ(w.form().text("Command1"), QStringLiteral("自动查找"));
    EXPECT_TRUE(w.form().enabled("cmdOpenPort"));
    for (const QString& b : GroupButtonNames())
        EXPECT_TRUE(w.form().enabled(b)) << b.toStdString();
    EXPECT_EQ(w.form().text("ComboPort"), c.found ? "COM3" : "COM1");
    EXPECT_EQ(w.form().text("Combt"), c.found ? "9600" : "2400");
    // Nothing more comes.
    const QString after = w.monitor();
    w.sched.advance(60 * 1000);
    EXPECT_EQ(w.monitor(), after);

    // A new scan starts as the first did.
    w.window().Click("Command1");
    EXPECT_TRUE(w.detection().scanning());
    EXPECT_EQ(w.form().text("Command1"), QStringLiteral("停止查找"));
}

INSTANTIATE_TEST_SUITE_P(
    States, StopDuringScan,
    ::testing::Values(
        // Queued for the click's instant: COM1's first try has begun and ends first.
        StopCase{"AtTheClick", false, 0, 1, 300, false},
        // COM1 at 300 baud ends at 587 ms, at 600 baud at 966 ms.
        StopCase{"WhileTheFirstProbeOfTheScanWaits", false, 300, 1, 300, false},
        StopCase{"WhileAProbeWaits", false, 700, 1, 600, false},
        // COM3 at 9600: the try ends credited after its confirmation (70 ms), and the scan
        // with the find.
        StopCase{"WhileTheFirstProbeWaits", true, 20, 3, 9600, true},
        StopCase{"WhileTheConfirmationWaits", true, 50, 3, 9600, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectionPanel, TheMomentsOfTheTablesAboveAreReallyThoseStates) {
    // 20 ms into the try at 9600 the first probe waits, 50 ms into it the confirming one; the
    // try has ended (credited) at 70 ms.
    DetectWindowWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(3, module);
    w.load();
    std::vector<std::int32_t> states;
    std::uint64_t began = 0;
    std::uint64_t ended = 0;
    w.form().Appended.connect([&](const QString&, const QString& chunk) {
        if (chunk.startsWith(QStringLiteral("开始检测: COM-3, 波特率 = 9600"))) {
            began = w.sched.now();
            w.sched.scheduleIn(20, [&] { states.push_back(w.detection().oAC()->DetectState()); });
            w.sched.scheduleIn(50, [&] { states.push_back(w.detection().oAC()->DetectState()); });
        }
        if (chunk.startsWith(EndLine(3, 9600, true)))
            ended = w.sched.now();
    });
    ASSERT_TRUE(w.scan().ended);
    EXPECT_EQ(states, (std::vector<std::int32_t>{cAutoComm::Probing, cAutoComm::Confirming}));
    EXPECT_EQ(ended - began, 70u);
}

// 停止查找 waited for the end of the try: traffic on the line held a try for ever, and a module
// answering at 300 baud held its try (two probes and their answers) for 1.7 s. The stop now
// acts within one second.
struct StopSoonCase {
    const char* name;
    bool traffic;  // another master polls COM1; else a module answers there at 300 baud
    std::uint64_t atMs;
};

class StopWithinASecond : public ::testing::TestWithParam<StopSoonCase> {};

TEST_P(StopWithinASecond, EndsTheScanWithinOneSecondOfThePress) {
    const StopSoonCase c = GetParam();
    DetectWindowWorld w;
    std::unique_ptr<OtherMaster> master;
    if (c.traffic) {
        w.ports.addPort(1);
        master = std::make_unique<OtherMaster>(w.sched, w.ports, 1);
    } else {
        w.ports.answerAt(
            1, 300, MakeFrame(QStringLiteral("01 03 0A 00 FA 00 01 00 01 00 00 00 00")).value());
    }
    w.load();
    const int before = w.monitor().size();
    w.window().Click("Command1");
    w.sched.advance(c.atMs);
    ASSERT_TRUE(w.detection().scanning());
    const std::uint64_t pressed = w.sched.now();
    w.window().Click("Command1");
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !w.detection().scanning(); }, 1000));
    EXPECT_LE(w.sched.now() - pressed, 1000u);

    const QStringList lines = w.monitor().mid(before).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(w.monitor().endsWith(QStringLiteral("检测已停止!\r\n")));
    EXPECT_EQ(lines.filter(QStringLiteral("开始检测")).size(),
              lines.filter(QStringLiteral("完成检测")).size());
    EXPECT_FALSE(w.window().oComm()->PortOpen());
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_TRUE(w.form().enabled("Command1"));
}

INSTANTIATE_TEST_SUITE_P(Holds, StopWithinASecond,
                         ::testing::Values(StopSoonCase{"TrafficOnTheLine", true, 100},
                                           StopSoonCase{"TrafficOnTheLineLater", true, 2000},
                                           StopSoonCase{"AModuleAt300BaudBeingConfirmed", false,
                                                        300}),
                         [](const auto& info) { return std::string(info.param.name); });

// A module answering late after the probe, at one of a few rates, with or without auto-send (the
// one-register frame, or the five-register frame shaped like the probe's answer, every second),
// on a line that garbles what is sent at other settings; and, as on a pseudo-terminal, an answer
// that arrives intact whatever rate the port has then. A module that answers within the
// allowance is found at its rate, a later one in the port's second round at the ceiling; none is
// ever found at another, in the lines or the selection.
enum class AutoSend { Off, OneRegister, FiveRegisters };

struct LateCase {
    std::int32_t baud;
    std::uint32_t afterMs;  // the module's turnaround, or the time after the probe has left
    AutoSend autoSend;
    bool ptyLike;
};

std::string LateName(const LateCase& c) {
    static const char* sends[] = {"", "AutoSend1", "AutoSend2"};
    return std::string(c.ptyLike ? "PtyLike" : "Line") + std::to_string(c.baud) + "Baud" +
           std::to_string(c.afterMs) + "ms" + sends[static_cast<int>(c.autoSend)];
}

std::vector<LateCase> LateCases() {
    std::vector<LateCase> cases;
    for (const std::int32_t baud : {1200, 9600, 115200})
        for (const std::uint32_t after : {0u, 50u, 120u, 150u, 250u, 400u}) {
            for (const AutoSend a : {AutoSend::Off, AutoSend::OneRegister, AutoSend::FiveRegisters})
                cases.push_back({baud, after, a, false});
            cases.push_back({baud, after, AutoSend::Off, true});
        }
    return cases;
}

class LateAnswer : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswer, IsCreditedToTheModulesRateOrNotAtAll) {
    const LateCase c = GetParam();
    DetectWindowWorld w;
    ModuleConfig config = ModuleAt(c.baud, 1, c.afterMs);
    config.autoSend = c.autoSend != AutoSend::Off;
    config.intervalS = 1;
    config.protocol = c.autoSend == AutoSend::FiveRegisters ? 1 : 0;
    ModuleModel module(config);
    const std::uint16_t position = ModuleBaudPositionOf(c.baud).value();
    if (c.ptyLike)
        // Registers: temperature, address 1, update time, the rate's position, offset.
        w.ports.lateAnswerAt(3, c.baud,
                             MakeFrame(QStringLiteral("01 03 0A 00 FA 00 01 00 01 00 %1 00 00")
                                           .arg(position, 2, 16, QLatin1Char('0')))
                                 .value(),
                             c.afterMs);
    else
        w.ports.attach(3, module);
    w.settings.SaveSetting("Config", "Baudrate", "0");
    w.load();
    ASSERT_EQ(w.form().text("Combt"), "300");

    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended) << scan.lines.join("\n").toStdString();
    const QStringList credited = scan.lines.filter(QStringLiteral("通讯正常"));
    for (const QString& line : credited)
        EXPECT_EQ(line, EndLine(3, c.baud, true));
    ASSERT_LE(credited.size(), 1);
    const bool found = credited.size() == 1;
    const bool late = c.afterMs > kTurnaroundAllowanceMs;
    // Late, the answer lands in a later try of the port, which sends the port round again with
    // every probe waiting the ceiling: found there, at its own rate. Not so after the last rate,
    // nor where nothing of the answer is read: at 1200 baud an answer 400 ms late, garbled by
    // the line, falls where the 2400 and 4800 tries close and reopen the port.
    const bool unheard = c.baud == 115200 || (c.baud == 1200 && c.afterMs >= 400 && !c.ptyLike &&
                                              c.autoSend == AutoSend::Off);
    if (!late || !unheard) {
        EXPECT_TRUE(found) << scan.lines.join("\n").toStdString();
    } else if (c.autoSend == AutoSend::Off && c.baud == 115200) {
        // After the last rate no try is left to hear a late answer in.
        EXPECT_FALSE(found) << scan.lines.join("\n").toStdString();
    }
    if (late && c.ptyLike && c.baud != 115200) {
        // Intact, the late answer met the first probe of a later try of the first round and was
        // shown there, crediting nothing.
        const qsizetype missed = scan.lines.indexOf(EndLine(3, c.baud, false));
        ASSERT_GE(missed, 0);
        EXPECT_TRUE(scan.lines.mid(missed).contains(QStringLiteral("收到: ")))
            << scan.lines.join("\n").toStdString();
    }
    if (!found) {
        EXPECT_EQ(w.form().text("Combt"), "300");
        EXPECT_TRUE(scan.lines.filter(QStringLiteral("模块: ")).isEmpty());
        return;
    }
    EXPECT_EQ(w.form().text("Combt"), QString::number(c.baud));
    EXPECT_EQ(w.form().text("ComboPort"), "COM3");
    EXPECT_EQ(w.form().text("Slaveaddr"), "1");
    EXPECT_EQ(scan.lines.filter(QStringLiteral("模块: ")),
              QStringList{ModuleLine(1, QString::number(c.baud))});
}

INSTANTIATE_TEST_SUITE_P(Table, LateAnswer, ::testing::ValuesIn(LateCases()),
                         [](const auto& info) { return LateName(info.param); });

// What the module line says of the baud register in the probe's answer: the rate the try proved,
// and, when the register names another (a change waiting for the module's restart), that rate
// as well; a position that names no rate is given as it is. The selection is always the rate
// the try proved.
struct RegisterCase {
    const char* name;
    int position;
    const char* line;
};

class BaudRegister : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(BaudRegister, TheModuleLineSaysWhatItNamesAndTheProvedRateIsSelected) {
    const RegisterCase c = GetParam();
    DetectWindowWorld w;
    w.ports.answerAt(3, 4800,
                     MakeFrame(QStringLiteral("07 03 0A 00 FA 00 07 00 01 00 %1 00 00")
                                   .arg(c.position, 2, 16, QLatin1Char('0')))
                         .value());
    w.load();
    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    EXPECT_EQ(scan.lines.filter(QStringLiteral("模块: ")), QStringList{QString::fromUtf8(c.line)});
    EXPECT_TRUE(scan.lines.contains(EndLine(3, 4800, true)));
    EXPECT_EQ(w.form().text("Combt"), "4800");
    EXPECT_EQ(w.form().text("Slaveaddr"), "7");
}

INSTANTIATE_TEST_SUITE_P(
    Positions, BaudRegister,
    ::testing::Values(RegisterCase{"TheProvedRate", 4, "模块: 地址 = 7, 波特率 = 4800"},
                      RegisterCase{
                          "AChangeWaitingForTheRestart", 6,
                          "模块: 地址 = 7, 波特率 = 4800 (波特率寄存器 = 19200, 重启后生效)"},
                      RegisterCase{"NoRate", 1, "模块: 地址 = 7, 波特率代码 = 1 (不明)"},
                      RegisterCase{"PastTheList", 12, "模块: 地址 = 7, 波特率代码 = 12 (不明)"}),
    [](const auto& info) { return std::string(info.param.name); });

// After a technician has written 19200 to the module, until its restart it still talks at 9600:
// the scan selects 9600, where the next read will be answered, and says what waits.
TEST(DetectionPanel, AModuleWaitingForItsRestartIsSelectedAtTheRateItTalksAt) {
    DetectWindowWorld w;
    ModuleModel module(ModuleAt(9600));
    ASSERT_EQ(module.WriteRegister(reg::kBaud, ModuleBaudPositionOf(19200).value(), 0), 0);
    w.ports.attach(3, module);
    w.load();
    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    EXPECT_TRUE(scan.lines.contains(ModuleLine(1, "9600") +
                                    QStringLiteral(" (波特率寄存器 = 19200, 重启后生效)")))
        << scan.lines.join("\n").toStdString();
    EXPECT_EQ(w.form().text("Combt"), "9600");

    // The next read goes out at the selected rate and is answered.
    w.window().Click("cmdOpenPort");
    w.window().Click("Command8");
    w.sched.advance(1000);
    bool ok = false;
    w.form().text("CH1").toDouble(&ok);
    EXPECT_TRUE(ok) << w.monitor().toStdString();
}

struct DecodeCase {
    const char* name;
    const char* command;  // without CRC
    bool badCrc;
    bool wellFormed;
    int address;
    int baudPosition;
};

class ProbeAnswerDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ProbeAnswerDecoding, NamesTheModuleOnlyFromAWellFormedReply) {
    const DecodeCase c = GetParam();
    Bytes answer = MakeFrame(c.command).value();
    if (c.badCrc)
        answer.back() ^= 0x01;
    const QStringList bauds = {"不支持", "不支持", "1200",  "2400",  "4800",  "9600",
                               "19200",  "38400",  "43000", "56000", "57600", "115200"};
    const auto m = DetectionPanel::DecodeProbeAnswer(answer, bauds);
    ASSERT_EQ(m.has_value(), c.wellFormed);
    if (!c.wellFormed)
        return;
    EXPECT_EQ(m->address, c.address);
    EXPECT_EQ(m->baudPosition, c.baudPosition);
    EXPECT_EQ(m->baudText, c.baudPosition < bauds.size() ? bauds[c.baudPosition] : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProbeAnswerDecoding,
    ::testing::Values(
        DecodeCase{"AddressAndRate", "11 03 0A 01 02 01 2C 00 01 00 06 00 05", false, true, 300, 6},
        DecodeCase{"RatePastTheList", "01 03 0A 00 00 00 07 00 01 00 0C 00 00", false, true, 7, 12},
        DecodeCase{"BadCrc", "01 03 0A 00 FA 00 01 00 01 00 05 00 00", true, false, 0, 0},
        DecodeCase{"ExceptionReply", "01 83 02", false, false, 0, 0},
        DecodeCase{"OneRegister", "01 03 02 00 FA", false, false, 0, 0},
        DecodeCase{"WrongFunction", "01 04 0A 00 FA 00 01 00 01 00 05 00 00", false, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectionPanel, NoiseAfterTheProbeIsShownAndCreditsNothing) {
    DetectWindowWorld w;
    w.ports.answerAt(3, 2400, {0x12, 0x34, 0x56});
    w.settings.SaveSetting("Config", "Baudrate", "0");
    w.load();
    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    const int at = scan.lines.indexOf(StartLine(3, 2400));
    ASSERT_GE(at, 0);
    EXPECT_EQ(scan.lines.mid(at, 4),
              (QStringList{StartLine(3, 2400), QStringLiteral("收到: "),
                           QStringLiteral("    12 34 56"), EndLine(3, 2400, false)}));
    EXPECT_TRUE(scan.lines.filter(QStringLiteral("通讯正常")).isEmpty());
    EXPECT_TRUE(scan.lines.filter(QStringLiteral("模块: ")).isEmpty());
    EXPECT_EQ(w.form().text("Combt"), "300");
    EXPECT_EQ(w.form().text("Slaveaddr"), "0");
}

// After a scan the window's exchange has the line again: a frame the module sends by itself on
// the port the technician opened is shown by the request cycle and never glued to the next
// reply or to the next scan's first answer; the serial object's burst buffer, which nobody
// reads, is emptied at the end of each burst.
TEST(DetectionPanel, FramesAfterAScanAreTheWindowsAndGlueToNothing) {
    for (const bool rescan : {false, true}) {
        SCOPED_TRACE(rescan ? "next scan" : "next read");
        DetectWindowWorld w;
        w.ports.addPort(1);
        w.load();
        ASSERT_TRUE(w.scan().ended);
        ASSERT_FALSE(w.window().requests().scanning());

        ModuleModel module(ModuleAt(9600));
        w.ports.attach(1, module);
        w.form().setListIndex("ComboPort", 0);
        w.form().setListIndex("Combt", 5);
        w.window().Click("cmdOpenPort");
        ASSERT_TRUE(w.window().oComm()->PortOpen());
        const Bytes stray = MakeFrame("01 03 02 00 FA").value();
        w.ports.injectNoise(1, stray, 10);
        w.sched.advance(1000);
        EXPECT_EQ(w.window().oComm()->DataLen(), 0);
        EXPECT_EQ(w.monitor().count(QStringLiteral("接收: \r\n") + GetHEXString(stray)), 1);
        EXPECT_EQ(w.monitor().count(QStringLiteral("收到: ")), 0);

        if (rescan) {
            w.window().Click("cmdClosePort");
            w.window().Click("Command23");  // the first scan's end line must not end this one
            const auto scan = w.scan();
            ASSERT_TRUE(scan.ended);
            EXPECT_FALSE(AnswerHex(scan.lines).isEmpty()) << scan.lines.join('|').toStdString();
            EXPECT_FALSE(scan.lines.contains(QStringLiteral("    ") + GetHEXString(stray)));
        } else {
            w.form().UserTyped("Slaveaddr", "1");
            w.window().Click("Command8");
            w.sched.advance(1000);
            EXPECT_TRUE(w.monitor().contains(QStringLiteral("接收: \r\n01 03 02 ")));
            bool ok = false;
            w.form().text("CH1").toDouble(&ok);
            EXPECT_TRUE(ok) << w.form().text("CH1").toStdString();
        }
    }
}

TEST(DetectionPanel, OpenWaitsForTheEndOfTheScanAndCommand1CannotStartASecond) {
    DetectWindowWorld w;
    w.ports.addPort(1);
    w.load();
    const int before = w.monitor().size();
    w.window().Click("Command1");
    // Command1 stays enabled to stop the scan; a click never starts a second one.
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_EQ(w.form().text("Command1"), QStringLiteral("停止查找"));
    EXPECT_FALSE(w.form().enabled("cmdOpenPort"));
    EXPECT_TRUE(w.window().requests().scanning());
    cAutoComm* engine = w.detection().oAC();
    ASSERT_NE(engine, nullptr);
    w.sched.advance(400);
    EXPECT_EQ(w.detection().oAC(), engine);
    ASSERT_TRUE(
        w.sched.advanceUntil([&] { return w.monitor().endsWith(kDone + "\r\n"); }, 60 * 1000));
    EXPECT_EQ(w.monitor().mid(before).count(StartLine(1, 300)), 1);
    EXPECT_TRUE(w.form().enabled("cmdOpenPort"));
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_FALSE(w.form().visible("Command1"));

    // After the scan the port opens as usual, and a second scan can only start once the port
    // is closed again.
    w.form().UserPicked("ComboPort", 0);
    w.window().Click("cmdOpenPort");
    EXPECT_TRUE(w.window().oComm()->PortOpen());
    EXPECT_FALSE(w.form().enabled("Command1"));
    w.window().Click("Command1");
    EXPECT_EQ(w.detection().oAC(), nullptr);
    w.window().Click("cmdClosePort");
    w.window().Click("Command1");
    EXPECT_NE(w.detection().oAC(), nullptr);
    EXPECT_TRUE(w.detection().scanning());
}

TEST(DetectionPanel, UnloadDuringAScanReleasesTheEngineAndEndsQuietly) {
    DetectWindowWorld w;
    w.ports.addPort(1);
    w.load();
    w.window().Click("Command1");
    w.sched.advance(500);  // COM1 at 300 baud is waiting with the port open
    ASSERT_TRUE(w.ports.isOpen(1));
    w.window().Unload();
    EXPECT_EQ(w.detection().oAC(), nullptr);
    EXPECT_FALSE(w.ports.isOpen(1));
    const QString after = w.monitor();
    w.sched.advance(60 * 1000);
    EXPECT_EQ(w.monitor(), after);
    EXPECT_FALSE(w.timer1.enabled());
}

TEST(DetectionPanel, FirstEngineLivesFromLoadToUnload) {
    DetectWindowWorld w;
    w.main = std::make_unique<MainWindowLogic>(w.platform);
    EXPECT_EQ(w.detection().oAC(), nullptr);
    w.window().Load();
    ASSERT_NE(w.detection().oAC(), nullptr);
    EXPECT_FALSE(w.detection().scanning());
    w.window().Unload();
    EXPECT_EQ(w.detection().oAC(), nullptr);
}

}  // namespace
}  // namespace tqm::testing
