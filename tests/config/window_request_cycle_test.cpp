/*
 * Drives the window's request cycle in virtual time, from a command text to the decoded and logged
 * reply. Bytes on port 1 are collected by a poll, a silence raises OnComm, OnComm starts the
 * shared timer1, and its tick takes the buffer, checks the CRC, calls the rule for the current
 * request kind and then logs the frame. The tests pin the instants of these steps, what is dropped
 * without a trace, and who controls timer1 while a scan uses it. Later fixtures put a simulated
 * module on the line or run RequestCycle without the window.
 */
#include <gtest/gtest.h>

#include "config/control_spec.h"
#include "config/form_state.h"
#include "config/monitor_log.h"
#include "config/request_cycle.h"
#include "rtu/frame_helpers.h"
#include "sim/model/module_model.h"
#include "support/reference_crc.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

// Kinds no group uses, so only the rules of these tests answer them.
constexpr std::int32_t kTestKind = 900;
constexpr std::int32_t kOtherKind = 901;

// A reply to a temperature read: 25.3 degrees, CRC included (checked independently below).
const Bytes kReply{0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5};
const QString kReplyText = QStringLiteral("01 03 02 00 FD 79 C5");

// The window with port 1 open at 9600 baud from virtual instant 0, and test rules that note
// what they decode.
struct Cycle : ::testing::Test {
    WindowWorld w;
    std::vector<std::pair<std::int32_t, Bytes>> decoded;
    // Virtual instants at which OnComm fired; the expected time of each tick is counted from
    // these.
    std::vector<std::uint64_t> onComm;

    void SetUp() override {
        w.ports.addPort(1);
        // Port and rate must be in the settings before load(), which selects them in the form; the
        // click then opens that port.
        w.settings.values["Config/ComPort"] = "1";
        w.settings.values["Config/Baudrate"] = "5";
        w.load();
        w.window->Click("cmdOpenPort");
        ASSERT_TRUE(w.ports.isOpen(1));
        // kDetecting gets a rule as well, so that the detecting test can prove it is not called
        // instead of merely finding no rule.
        for (std::int32_t kind : {kTestKind, kOtherKind, std::int32_t(kDetecting)})
            w.window->requests().setDecodeRule(kind, [this, kind](const Bytes& f) {
                decoded.push_back({kind, f});
            });
        w.window->oComm()->OnComm.connect([this] { onComm.push_back(w.sched.now()); });
    }
    std::size_t receiveLines() const { return std::size_t(w.monitor().count("接收: ")); }
};

TEST(ReplyFrame, TheTestReplyCarriesAValidCrc) {
    // The CRC covers the first five bytes and follows them low byte first: 0x79, then 0xC5.
    const std::uint16_t crc = ReferenceCrc(kReply, kReply.size() - 2);
    EXPECT_EQ(kReply[5], crc & 0xFF);
    EXPECT_EQ(kReply[6], crc >> 8);
}

TEST_F(Cycle, SendWritesTheFrameWithItsCrcAndLogsIt) {
    EXPECT_TRUE(w.window->requests().SendCommand("01 03 00 00 00 01"));
    ASSERT_EQ(w.ports.written(1).size(), 1u);
    EXPECT_EQ(w.ports.written(1)[0], (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_TRUE(w.monitor().endsWith("\r\n发送: \r\n01 03 00 00 00 01 84 0A\r\n"));
    EXPECT_TRUE(w.dialogs.shown.empty());
}

TEST_F(Cycle, ReplyIsTakenOneIntervalAfterTheLatestOnComm) {
    w.window->setRequestKind(kTestKind);
    w.window->requests().SendCommand("01 03 00 00 00 01");
    w.arriveAt(1, kReply, 120);
    // Read by the poll at 150; the polls at 200 and 250 see no more than 100 ms of silence.
    w.sched.advance(300);
    // The poll runs every 50 ms. Bytes read at 150 have been silent for exactly 100 ms at 250,
    // which is not enough, so OnComm comes at 300.
    ASSERT_EQ(onComm, (std::vector<std::uint64_t>{300}));
    // Stops at 599, one millisecond before the tick due at 300 + 300 = 600.
    w.sched.advance(299);
    EXPECT_EQ(receiveLines(), 0u);
    EXPECT_TRUE(decoded.empty());
    w.sched.advance(1);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].first, kTestKind);
    EXPECT_EQ(decoded[0].second, kReply);
    EXPECT_TRUE(w.monitor().endsWith("\r\n接收: \r\n" + kReplyText + "\r\n"));
    EXPECT_EQ(w.window->requests().RecvFrame, kReply);
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_EQ(w.window->RequestKind(), kTestKind);  // not reset by a handled reply
}

TEST_F(Cycle, TwoBurstsLessThanAnIntervalApartAreOneFrame) {
    w.window->setRequestKind(kTestKind);
    const Bytes head(kReply.begin(), kReply.begin() + 3);
    const Bytes tail(kReply.begin() + 3, kReply.end());
    w.arriveAt(1, head, 120);
    w.arriveAt(1, tail, 380);  // read by the poll at 400, 100 ms after the first OnComm
    // The tail is read at 400, so silence exceeds 100 ms at the poll at 550. The restarted timer
    // is due at 850, and this stops at 849.
    w.sched.advance(849);
    EXPECT_EQ(onComm, (std::vector<std::uint64_t>{300, 550}));
    // The second OnComm restarted the timer: nothing is taken 300 ms after the first.
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(receiveLines(), 0u);
    w.sched.advance(1);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].second, kReply);
    EXPECT_EQ(receiveLines(), 1u);
}

TEST_F(Cycle, BurstsAnIntervalApartAreTakenApartAndBothFailTheCrc) {
    w.window->setRequestKind(kTestKind);
    const Bytes head(kReply.begin(), kReply.begin() + 3);
    const Bytes tail(kReply.begin() + 3, kReply.end());
    w.arriveAt(1, head, 120);
    // The head is taken and dropped at 600. The tail is read at 650, raises OnComm at 800 and is
    // taken alone at 1100, so neither part can complete the other.
    w.arriveAt(1, tail, 620);  // after the tick at 600 took the head
    w.sched.advance(2000);
    EXPECT_EQ(onComm.size(), 2u);
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(receiveLines(), 0u);
}

TEST_F(Cycle, TwoRepliesInOneBurstFailTheCrc) {
    w.window->setRequestKind(kTestKind);
    // The check runs over the whole 14-byte burst; two valid replies back to back are not searched
    // for a frame boundary.
    Bytes both = kReply;
    both.insert(both.end(), kReply.begin(), kReply.end());
    w.arriveAt(1, both, 120);
    w.sched.advance(2000);
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(receiveLines(), 0u);
}

TEST_F(Cycle, ShortOrDamagedRepliesAreDroppedWithoutATrace) {
    // The shortest frame accepted is one byte plus its CRC. An exception reply needs only a valid
    // CRC to reach the rule, so telling it from data is the rule's task.
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {"one byte", {0x01}, false},
        {"two bytes", {0x01, 0x03}, false},
        {"bad CRC", {0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC6}, false},
        {"noise before the reply", {0xFF, 0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5}, false},
        {"three bytes with a valid CRC", *MakeFrame("01"), true},
        {"exception reply", *MakeFrame("01 83 02"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        decoded.clear();
        w.window->setRequestKind(kTestKind);
        const QString before = w.monitor();
        const std::uint64_t t = w.sched.now();
        w.arriveAt(1, c.bytes, t + 10);
        // Long enough for a full cycle: bytes from t + 10 are read at t + 50, OnComm follows at t
        // + 200 and the tick at t + 500, so no case runs into the next.
        w.sched.advance(1000);
        EXPECT_EQ(decoded.size(), c.accepted ? 1u : 0u);
        const QString expected =
            c.accepted ? before + "接收: \r\n" + GetHEXString(c.bytes) + "\r\n" : before;
        EXPECT_EQ(w.monitor(), expected);
        // Taken either way: the next reply does not inherit these bytes.
        EXPECT_EQ(w.window->oComm()->DataLen(), 0);
    }
}

TEST_F(Cycle, KindZeroAndKindsWithoutARuleAreLoggedOnly) {
    // -2 sits next to kDetecting's -1 and shows that other negative kinds are not held back: their
    // replies are still taken and logged.
    for (std::int32_t kind : {0, 1, 6, 12345, -2}) {
        SCOPED_TRACE(kind);
        decoded.clear();
        w.window->setRequestKind(kind);
        const QString before = w.monitor();
        w.arriveAt(1, kReply, w.sched.now() + 10);
        w.sched.advance(1000);
        EXPECT_TRUE(decoded.empty());
        EXPECT_EQ(w.monitor(), before + "接收: \r\n" + kReplyText + "\r\n");
    }
}

TEST_F(Cycle, RepliesAreLeftAloneWhileDetecting) {
    w.window->setRequestKind(kDetecting);
    w.arriveAt(1, kReply, 120);
    w.sched.advance(300);
    ASSERT_EQ(onComm.size(), 1u);
    // OnComm still fires while detecting, but it must not start the timer, which belongs to the
    // scan.
    EXPECT_FALSE(w.timer1.enabled());
    w.sched.advance(2000);
    EXPECT_TRUE(decoded.empty());  // not even the rule registered for -1
    EXPECT_EQ(receiveLines(), 0u);
    // The bytes stay for whoever scans.
    EXPECT_EQ(w.window->oComm()->DataLen(), int(kReply.size()));
    // A tick that comes anyway (the engine's) does not take them either.
    w.window->requests().Timer1_Tick();
    // HandleReply checks the kind itself, so calling it directly cannot take the scan's bytes
    // either.
    w.window->requests().HandleReply();
    EXPECT_EQ(w.window->oComm()->DataLen(), int(kReply.size()));
}

TEST_F(Cycle, EnginesReArmingOfTheSharedTickStands) {
    w.window->setRequestKind(kDetecting);
    int engineTicks = 0;
    // Connected after the window's own listener and without LendTimer1. The listener's re-arming
    // must survive the cycle's handling of the same tick.
    w.timer1.Tick.connect([&] {
        ++engineTicks;
        w.timer1.setInterval(10);
        w.timer1.setEnabled(true);
    });
    w.timer1.setEnabled(true);
    w.sched.advance(300);
    EXPECT_EQ(engineTicks, 1);
    EXPECT_TRUE(w.timer1.enabled());
    w.sched.advance(10);
    EXPECT_EQ(engineTicks, 2);
}

TEST_F(Cycle, AnIntervalLeftAtTenMillisecondsIsHonoured) {
    // The cycle starts the timer without resetting its interval, so the reply is taken at 300 + 10
    // = 310 instead of 600.
    w.timer1.setInterval(10);  // as a scan without an answer leaves it
    w.window->setRequestKind(kTestKind);
    w.arriveAt(1, kReply, 120);
    w.sched.advance(309);
    ASSERT_EQ(onComm, (std::vector<std::uint64_t>{300}));
    EXPECT_TRUE(decoded.empty());
    w.sched.advance(1);
    EXPECT_EQ(decoded.size(), 1u);
    EXPECT_EQ(w.timer1.interval(), 10);
}

TEST_F(Cycle, AReplyAfterAnotherButtonIsDecodedWithTheNewerKind) {
    w.window->setRequestKind(kTestKind);
    w.window->requests().SendCommand("01 03 00 00 00 01");
    w.arriveAt(1, kReply, 120);
    w.sched.advance(400);  // OnComm at 300, reply not yet taken
    // The kind is read when the reply is taken at 600, not when the request was sent, so changing
    // it at 400 decides which rule runs.
    w.window->setRequestKind(kOtherKind);
    w.sched.advance(500);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].first, kOtherKind);
}

TEST_F(Cycle, TheLogLineFollowsABoxThatARuleShows) {
    w.window->requests().setDecodeRule(kTestKind, [this](const Bytes&) {
        w.dialogs.Show(Dialogs::Icon::None, "复位成功", QString());
    });
    // Starts true so that the test also fails if the box is never shown and the callback below
    // never runs.
    bool loggedWhileBoxOpen = true;
    w.dialogs.onShow = [&](const RecordingDialogs::Shown&) {
        loggedWhileBoxOpen = w.monitor().contains("接收: ");
    };
    w.window->setRequestKind(kTestKind);
    w.arriveAt(1, kReply, 120);
    w.sched.advance(1000);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_FALSE(loggedWhileBoxOpen);
    EXPECT_EQ(receiveLines(), 1u);
}

TEST_F(Cycle, ClosedPortShowsTheMessageAndSendsNothing) {
    w.window->Click("cmdClosePort");
    w.window->setRequestKind(kTestKind);
    const QString before = w.monitor();
    // True means that the command text was valid, not that anything was written; the closed port
    // is reported by the box.
    EXPECT_TRUE(w.window->requests().SendCommand("01 03 00 00 00 01"));
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text, "串口未打开!");
    EXPECT_EQ(w.dialogs.shown[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(w.dialogs.shown[0].title, "");
    EXPECT_TRUE(w.ports.written(1).empty());
    EXPECT_EQ(w.monitor(), before);
    EXPECT_EQ(w.window->RequestKind(), kTestKind);
}

TEST_F(Cycle, AnInvalidCommandTextSendsAndShowsNothing) {
    w.window->setRequestKind(kTestKind);
    const QString before = w.monitor();
    // In turn: a non-hex digit, no bytes, a doubled space, a three-digit byte, and a bad byte
    // after a valid command, which must not be sent in part.
    for (const char* text : {"01 0G 00", "", "01  03", "100 03", "01 03 00 00 00 01 ZZ"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(w.window->requests().SendCommand(text));
    }
    w.window->Click("cmdClosePort");
    // The text is checked before the port, so a bad command on a closed port does not raise the
    // closed-port box.
    EXPECT_FALSE(w.window->requests().SendCommand("xx"));
    EXPECT_TRUE(w.dialogs.shown.empty());  // the caller words the message
    EXPECT_TRUE(w.ports.written(1).empty());
    EXPECT_EQ(w.monitor(), before);
    EXPECT_EQ(w.window->RequestKind(), kTestKind);
}

TEST_F(Cycle, WithoutMonitoringNothingIsLoggedButRepliesAreStillDecoded) {
    w.window->requests().AllowMonitor = false;
    w.window->setRequestKind(kTestKind);
    const QString before = w.monitor();
    w.window->requests().SendCommand("01 03 00 00 00 01");
    w.arriveAt(1, kReply, 120);
    w.sched.advance(1000);
    EXPECT_EQ(w.ports.written(1).size(), 1u);
    EXPECT_EQ(decoded.size(), 1u);
    EXPECT_EQ(w.monitor(), before);
}

// The same window with a module at address 1 on port 1.
struct ModuleCycle : Cycle {
    // Changes to config must come before attach(), which builds the model from it; Faults() can be
    // set only afterwards, when the model exists.
    ModuleConfig config;
    std::unique_ptr<ModuleModel> module;
    void attach() {
        module = std::make_unique<ModuleModel>(config, w.sched.now());
        w.ports.attach(1, *module);
    }
    // The ports of the base fixture outlive this model.
    void TearDown() override {
        // A test that did not call attach() has no model to detach.
        if (module)
            w.ports.detach(1);
    }
};

TEST_F(ModuleCycle, AReadAndItsReplyAreBothLogged) {
    attach();
    w.window->setRequestKind(kTestKind);
    const QString before = w.monitor();
    ASSERT_TRUE(w.window->requests().SendCommand("01 03 00 01 00 01"));
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !decoded.empty(); }, 2000));
    ASSERT_EQ(onComm.size(), 1u);
    // advanceUntil stops as soon as the rule has run, so the current instant is the tick's own:
    // 300 ms after the single OnComm.
    EXPECT_EQ(w.sched.now(), onComm[0] + 300);
    const Bytes reply{0x01, 0x03, 0x02, 0x00, 0x01, 0x79, 0x84};
    EXPECT_EQ(decoded[0].second, reply);
    EXPECT_EQ(w.monitor(), before + "发送: \r\n01 03 00 01 00 01 D5 CA\r\n" +
                               "接收: \r\n01 03 02 00 01 79 84\r\n");
}

TEST_F(ModuleCycle, AReplySplitInTwoBurstsIsTakenWhole) {
    config.turnaroundMs = 5;
    attach();
    module->Faults().splitAt = 3;
    module->Faults().splitGapMs = 200;
    w.window->setRequestKind(kTestKind);
    w.window->requests().SendCommand("01 03 00 01 00 01");
    w.sched.advance(3000);
    ASSERT_EQ(onComm.size(), 2u);
    // The gap must stay below the 300 ms interval; otherwise the first tick would take three bytes
    // alone and both parts would fail the CRC.
    EXPECT_LT(onComm[1] - onComm[0], 300u);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].second, (Bytes{0x01, 0x03, 0x02, 0x00, 0x01, 0x79, 0x84}));
}

TEST_F(ModuleCycle, AReplyWithABadCrcLeavesNoTrace) {
    attach();
    module->Faults().badCrc = true;
    w.window->setRequestKind(kTestKind);
    w.window->requests().SendCommand("01 03 00 01 00 01");
    const QString afterSend = w.monitor();
    w.sched.advance(3000);
    // One OnComm proves that the reply did arrive, so the empty result comes from the CRC check
    // and not from a silent module.
    EXPECT_EQ(onComm.size(), 1u);
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(w.monitor(), afterSend);
}

TEST_F(ModuleCycle, FramesTheModuleSendsByItselfUseTheLastKind) {
    config.autoSend = true;
    config.intervalS = 1;
    config.protocol = 0;  // a read reply of the temperature register
    attach();
    w.window->setRequestKind(kTestKind);
    // Frames come a second apart, well beyond the silence and the timer interval together, so each
    // is taken before the next and 3.5 s give at least three.
    w.sched.advance(3500);
    ASSERT_GE(decoded.size(), 3u);
    for (const auto& [kind, frame] : decoded) {
        EXPECT_EQ(kind, kTestKind);
        ASSERT_EQ(frame.size(), 7u);
        EXPECT_EQ(frame[1], 0x03);
        // Frames with equal readings repeat the same log text, so the count is compared with the
        // number of equal decoded frames, not with one.
        EXPECT_EQ(w.monitor().count("接收: \r\n" + GetHEXString(frame) + "\r\n"),
                  std::count_if(decoded.begin(), decoded.end(),
                                [&](const auto& d) { return d.second == frame; }));
    }
    EXPECT_EQ(std::size_t(w.monitor().count("接收: ")), decoded.size());
    EXPECT_TRUE(w.ports.written(1).empty());
}

TEST(CycleBeforeLoad, SendingBeforeTheWindowIsLoadedCountsAsClosed) {
    WindowWorld w;
    // make() without Load leaves the window without its serial object, which SendCommand treats
    // like a closed port.
    w.make();
    EXPECT_TRUE(w.window->requests().SendCommand("01 03 00 00 00 01"));
    EXPECT_EQ(w.dialogs.texts(), QStringList{"串口未打开!"});
    w.window->requests().HandleReply();  // no serial object: nothing to take
    EXPECT_EQ(w.window->requests().RecvFrame.size(), 0u);
}

TEST(CycleBeforeLoad, ReplyTimerStartsDisabledAtThreeHundredMilliseconds) {
    WindowWorld w;
    // Set to values other than the expected ones, so the checks prove that building the window
    // resets the timer.
    w.timer1.setInterval(77);
    w.timer1.setEnabled(true);
    w.make();
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_EQ(w.timer1.interval(), 300);
}

// The request cycle on its own, with a reply timer whose other listener (a scan's) was connected
// first: while the timer is lent, that listener's re-arming stands whatever the order; once it is
// returned, the cycle switches the timer off at its tick again.
TEST(CycleAlone, Timer1LentToAScanIsLeftToItWhateverTheListenersOrder) {
    VirtualSeams s;
    FormState form(FrmMainControls());
    MonitorLog monitor(form, s.settings);
    int scanTicks = 0;
    bool scanRunning = true;
    // Connected before RequestCycle is built, the reverse of the window test above. Without the
    // loan, the cycle's later listener could undo this re-arming at the same tick.
    s.timer1.Tick.connect([&] {
        if (!scanRunning)
            return;
        ++scanTicks;
        s.timer1.setEnabled(false);
        s.timer1.setInterval(10);
        s.timer1.setEnabled(true);
    });
    RequestCycle cycle(s.timer1, s.dialogs, monitor);
    cycle.RequestKind = kDetecting;

    Timer& lent = cycle.LendTimer1();
    EXPECT_EQ(&lent, &s.timer1);
    lent.setEnabled(true);
    // The first tick comes after the initial 300 ms and the next nine at 10 ms each, which makes
    // ten by 390.
    s.sched.advance(300 + 10 * 9);
    EXPECT_EQ(scanTicks, 10);
    EXPECT_TRUE(s.timer1.enabled());

    // From here the scan's listener returns at once, so the tick at 400 can be switched off only
    // by the cycle, which has the timer back.
    scanRunning = false;
    cycle.ReturnTimer1();
    s.sched.advance(10);
    EXPECT_FALSE(s.timer1.enabled());
    EXPECT_EQ(scanTicks, 10);
}

}  // namespace
}  // namespace tqm::testing
