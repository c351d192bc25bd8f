#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "config/request_cycle.h"
#include "detect_world.h"
#include "rtu/frame_helpers.h"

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

ModuleConfig ModuleAt(std::int32_t baud) {
    ModuleConfig c;
    c.line.baud = baud;
    return c;
}

// The lines of a scan whose answer comes on `port` at `baud`, with the answer's hex text.
QStringList AnsweredLines(const std::vector<int>& present, int port, int baud, const QString& hex) {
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
    l << StartLine(port, baud) << QStringLiteral("收到: ") << QStringLiteral("    ") + hex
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
    WindowWorld w;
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

    // 300 ms to the first try, then for each of the 36 tries 10 ms to the next one, and for
    // each probe on COM1 and COM3 its wait.
    const int waits = 1200 + 734 + 542 + 446 + 398 + 374 + 362 + 356 + 354 + 352;
    EXPECT_EQ(scan.durationMs, 300u + 36u * 10u + 2u * waits);

    EXPECT_EQ(w.form().text("ComboPort"), "COM3");
    EXPECT_EQ(w.form().listIndex("ComboPort"), 1);
    EXPECT_EQ(w.form().listIndex("Combt"), 5);
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_FALSE(w.form().visible("Command1"));
    EXPECT_TRUE(w.form().enabled("cmdOpenPort"));
    EXPECT_FALSE(w.form().enabled("cmdClosePort"));
    EXPECT_EQ(w.detection().oAC(), nullptr);
    EXPECT_EQ(w.window().RequestKind(), kDetecting);
    EXPECT_FALSE(w.window().oComm()->PortOpen());
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_EQ(w.timer1.interval(), 10);
    // Nothing more happens afterwards.
    w.sched.advance(10000);
    EXPECT_TRUE(w.monitor().endsWith(kDone + "\r\n"));
}

class ModuleOnCom3 : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ModuleOnCom3, SelectsCom3AndTheRateOfTheTryItAnswered) {
    const std::int32_t baud = GetParam();
    WindowWorld w;
    w.ports.addPort(1);
    w.ports.addPort(2);
    w.ports.addPort(4);
    ModuleModel module(ModuleAt(baud));
    if (baud >= 1200) {
        w.ports.attach(3, module);
    } else {
        // The module's own baud list starts at 1200; a device answering at 300 or 600 baud
        // stands in for it there.
        w.ports.answerAt(3, baud, MakeFrame("01 03 0A 00 FA 00 01 00 05 00 01 00 00").value());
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
    EXPECT_EQ(scan.lines, AnsweredLines({1, 2, 4}, 3, baud, hex));

    EXPECT_EQ(w.form().text("ComboPort"), "COM3");
    EXPECT_EQ(w.form().text("Combt"), QString::number(baud));
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_EQ(w.timer1.interval(), 300);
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
    WindowWorld w;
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

// A parameter button pressed at various moments of a scan: the request goes out or is refused
// as the window always does it, and the scan still ends with the module found.
struct PressCase {
    const char* name;
    // When to press, relative to the start of the try on COM3 at 9600 baud when
    // onAnsweringTry, else relative to the click on Command1.
    bool onAnsweringTry;
    std::uint64_t atMs;
    bool portOpen;  // whether the press finds the engine's port open
};

class ButtonDuringScan : public ::testing::TestWithParam<PressCase> {};

TEST_P(ButtonDuringScan, NeitherStallsTheScanNorLosesTheFind) {
    const PressCase c = GetParam();
    WindowWorld w;
    w.ports.addPort(1);
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(3, module);
    w.load();

    bool pressed = false;
    bool openAtPress = false;
    const auto press = [&] {
        pressed = true;
        openAtPress = w.window().oComm()->PortOpen();
        w.window().Click("Command8");  // read the temperature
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
    if (c.portOpen) {
        EXPECT_TRUE(w.monitor().contains(QStringLiteral("发送: \r\n00 03 00 00 00 01 85 DB")));
        EXPECT_TRUE(w.dialogs.shown.empty());
    } else {
        EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("串口未打开!")});
    }
    EXPECT_TRUE(w.monitor().contains(EndLine(3, 9600, true)));
    EXPECT_EQ(w.form().text("ComboPort"), "COM3");
    EXPECT_EQ(w.form().text("Combt"), "9600");
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_EQ(w.window().RequestKind(), kTemperature);
    EXPECT_FALSE(w.window().oComm()->PortOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ButtonDuringScan,
    ::testing::Values(
        // The first tick begins COM1 at 300 baud; a press queued for that instant runs in the
        // pause after the engine has closed the port.
        PressCase{"InTheFirstTicksPause", false, 300, false},
        // COM1 at 300 baud waits 1200 ms with the port open.
        PressCase{"WhileAProbeWaits", false, 700, true},
        // COM1's try at 300 baud ended at 1500 ms; the next begins at 1510.
        PressCase{"BetweenTries", false, 1505, false},
        // The answer on COM3 is signalled about 200 ms into its try and settles for 300 ms
        // with the port open; the module answers the read as well.
        PressCase{"WhileTheAnswerSettles", true, 300, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectionPanel, ReadPressedWhileTheAnswerSettlesIsAnsweredToTheWindow) {
    WindowWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(3, module);
    w.load();
    w.form().Appended.connect([&](const QString&, const QString& chunk) {
        if (chunk.startsWith(QStringLiteral("开始检测: COM-3, 波特率 = 9600")))
            w.sched.scheduleIn(300, [&] { w.window().Click("Command8"); });
    });
    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    // The detection reports the probe's answer alone; the read's reply goes to the window,
    // which decodes it as it always does.
    EXPECT_FALSE(AnswerHex(scan.lines).isEmpty());
    EXPECT_TRUE(w.monitor().contains(QStringLiteral("接收: \r\n01 03 02 ")));
    bool ok = false;
    w.form().text("CH1").toDouble(&ok);
    EXPECT_TRUE(ok) << w.form().text("CH1").toStdString();
}

// After a scan the request kind stays "detecting" until a button is pressed; bursts that come
// meanwhile (a module sending by itself on the port the technician opened) are handled by
// nobody. They are dropped when they end, so neither the next reply nor the next scan's first
// answer is glued to them.
TEST(DetectionPanel, BurstsAfterAScanAreDroppedBeforeTheNextReplyOrScan) {
    for (const bool rescan : {false, true}) {
        SCOPED_TRACE(rescan ? "next scan" : "next read");
        WindowWorld w;
        w.ports.addPort(1);
        w.load();
        ASSERT_TRUE(w.scan().ended);
        ASSERT_EQ(w.window().RequestKind(), kDetecting);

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
        EXPECT_FALSE(w.monitor().contains(QStringLiteral("接收: ")));

        if (rescan) {
            w.window().Click("cmdClosePort");
            w.window().Click("Command23");  // the first scan's end line must not end this one
            const auto scan = w.scan();
            ASSERT_TRUE(scan.ended);
            EXPECT_FALSE(AnswerHex(scan.lines).isEmpty()) << scan.lines.join('|').toStdString();
        } else {
            w.form().userTyped("Slaveaddr", "1");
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
    WindowWorld w;
    w.ports.addPort(1);
    w.load();
    const int before = w.monitor().size();
    w.window().Click("Command1");
    EXPECT_FALSE(w.form().enabled("Command1"));
    EXPECT_FALSE(w.form().enabled("cmdOpenPort"));
    EXPECT_EQ(w.window().RequestKind(), kDetecting);
    cAutoComm* engine = w.detection().oAC();
    ASSERT_NE(engine, nullptr);
    w.sched.advance(400);
    w.window().Click("Command1");
    EXPECT_EQ(w.detection().oAC(), engine);
    ASSERT_TRUE(
        w.sched.advanceUntil([&] { return w.monitor().endsWith(kDone + "\r\n"); }, 60 * 1000));
    EXPECT_EQ(w.monitor().mid(before).count(StartLine(1, 300)), 1);
    EXPECT_TRUE(w.form().enabled("cmdOpenPort"));
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_FALSE(w.form().visible("Command1"));

    // After the scan the port opens as usual, and a second scan can only start once the port
    // is closed again.
    w.form().userPicked("ComboPort", 0);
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
    WindowWorld w;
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
    WindowWorld w;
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
