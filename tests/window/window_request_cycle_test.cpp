// The window's requests on a simulated module, in virtual time: each reply meets the request
// that asked, as soon as it is complete, and every frame on the line is shown.

#include <gtest/gtest.h>

#include "module/registers.h"
#include "rtu/frame_helpers.h"
#include "sim/model/module_model.h"
#include "support/reference_crc.h"
#include "window/control_spec.h"
#include "window/form_state.h"
#include "window/monitor_log.h"
#include "window/request_cycle.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

Bytes Framed(Bytes body) {
    return WithReferenceCrc(std::move(body));
}

// The window with COM1 open at 9600 baud and a module on it (station 1, offset -0.4 °C,
// update time 1 s). The port reports arriving bytes, as QSerialPort does.
struct Desk {
    WindowWorld w;
    ModuleConfig config;
    std::unique_ptr<ModuleModel> module;

    Desk() {
        config.offsetTenths = -4;
        config.seed = 3;
        w.ports.setNotifying(true);
        w.ports.addPort(1);
        w.settings.values["Config/ComPort"] = "1";
        w.settings.values["Config/Baudrate"] = "5";
    }
    ~Desk() {
        if (w.window)
            w.window->Unload();
    }
    // Puts the module on the line (after a test has changed its config) and opens the port.
    void open() {
        module = std::make_unique<ModuleModel>(config, w.sched.now());
        w.ports.attach(1, *module);
        w.load();
        w.form().UserTyped("Slaveaddr", "1");
        w.window->Click("cmdOpenPort");
        ASSERT_TRUE(w.ports.isOpen(1));
    }
    RequestCycle& requests() { return w.window->requests(); }
    // Advances a millisecond at a time until the box no longer shows the read's blank.
    std::uint64_t msUntilShown(const char* box, std::uint64_t maxMs = 5000) {
        const std::uint64_t start = w.sched.now();
        w.sched.advanceUntil([&] { return w.form().text(box) != " "; }, maxMs);
        return w.sched.now() - start;
    }
};

TEST(Cycle, TheValueShowsAsSoonAsTheReplyIsComplete) {
    Desk d;
    WindowWorld& w = d.w;
    d.open();
    w.window->Click("Command2");
    EXPECT_EQ(w.form().text("just1"), " ");
    // 8 request characters (8.3 ms), the module's 3.5 characters of silence that end the
    // request (3.6 ms), its 5 ms, 7 reply characters (7.3 ms): 24.2 ms, shown at the 25th.
    const std::uint64_t ms = d.msUntilShown("just1");
    EXPECT_EQ(w.form().text("just1"), "-0.4");
    EXPECT_EQ(ms, 25u);
    EXPECT_TRUE(w.monitor().endsWith("发送: \r\n01 03 00 04 00 01 C5 CB\r\n接收: \r\n" +
                                     GetHEXString(Framed({0x01, 0x03, 0x02, 0xFF, 0xFC})) + "\r\n"))
        << w.monitor().toStdString();
}

TEST(Cycle, AnIdlePortIsNotPolled) {
    Desk d;
    WindowWorld& w = d.w;
    d.open();
    w.window->Click("Command8");
    w.sched.advance(1000);
    EXPECT_FALSE(w.timer1.enabled());
    const std::uint64_t ticks = w.timerPCComm.ticks();
    w.sched.advance(60 * 1000);
    EXPECT_EQ(w.timerPCComm.ticks(), ticks);
    EXPECT_FALSE(w.timer1.enabled());
}

// A failure is said in the monitor after what came; the box keeps its blank.
TEST(Cycle, AFailedReadSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(ModuleModel&)> fault;
        const char* line;
        std::uint64_t withinMs;
    };
    const std::vector<Case> cases = {
        {"no answer", [](ModuleModel& m) { m.Faults().silent = true; }, "无应答", 1100},
        {"bad CRC", [](ModuleModel& m) { m.Faults().badCrc = true; }, "校验错误", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        WindowWorld& w = d.w;
        d.open();
        c.fault(*d.module);
        w.window->Click("Command2");
        w.sched.advance(c.withinMs);
        EXPECT_EQ(w.form().text("just1"), " ");
        EXPECT_TRUE(w.monitor().endsWith(QString::fromUtf8(c.line) + "\r\n"))
            << w.monitor().toStdString();
        EXPECT_TRUE(w.dialogs.shown.empty());
    }
}

// A line that never goes quiet (a byte every 2 ms, shorter than a character at 1200 baud):
// three 读取 pressed at once each end with their outcome line by their time-outs, one after the
// other, and the window goes on.
TEST(Cycle, OnALineThatNeverGoesQuietEachReadEndsAtItsTimeOut) {
    Desk d;
    WindowWorld& w = d.w;
    w.settings.values["Config/Baudrate"] = "2";  // 1200
    d.open();
    w.ports.setNoise(1, 2, Bytes{0x55});
    const QString before = w.monitor();
    for (int i = 0; i < 3; ++i)
        w.window->Click("Command2");
    // At most the quiet wait and the answer's wait, each the ceiling (1 s), for each.
    const std::uint64_t start = w.sched.now();
    w.sched.advanceUntil([&] { return d.requests().exchange().idle(); }, 3 * 2000 + 500);
    EXPECT_TRUE(d.requests().exchange().idle())
        << "still waiting after " << (w.sched.now() - start) << " ms";
    const QString said = w.monitor().mid(before.size());
    // The first goes out before the noise has run long, and meets it; the others never find
    // the line quiet.
    EXPECT_EQ(said.count(QStringLiteral("无应答")) + said.count(QStringLiteral("校验错误")), 3)
        << said.toStdString();
    EXPECT_EQ(w.form().text("just1"), " ");
}

TEST(Cycle, AnExceptionIsSaidWithItsCode) {
    Desk d;
    WindowWorld& w = d.w;
    d.open();
    std::optional<Outcome> got;
    ASSERT_TRUE(d.requests().Send(ReadRequest(1, 0x0050), [&](const Outcome& o) { got = o; }));
    w.sched.advance(100);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, Outcome::Kind::Exception);
    EXPECT_EQ(got->exception, exc::kIllegalAddress);
    EXPECT_TRUE(w.monitor().endsWith("异常应答: 02\r\n")) << w.monitor().toStdString();
}

// The module sends its temperature by itself every second (protocol 1: a frame shaped like the
// answer to any read of one register), falling at moments around a read of the offset: the box
// shows the offset, never the temperature, and the trend's listeners get the auto-sent frame.
TEST(Cycle, AutoSentFramesAroundAReadAreNeverTakenForItsValue) {
    // Milliseconds from the click to the auto-send: before it, while the request is on the
    // wire (8.3 ms) or heard (to 12 ms), while the reply is on its way, after it.
    const std::int64_t moments[] = {-12, -7, -3, -1, 0, 1, 4, 8, 9, 11, 14, 18, 21, 25, 40};
    for (const std::int64_t at : moments) {
        SCOPED_TRACE(at);
        Desk d;
        WindowWorld& w = d.w;
        d.config.autoSend = true;
        d.config.intervalS = 1;
        d.config.protocol = 0;
        d.open();  // the first auto-send 1 s from now
        std::vector<std::uint16_t> samples;
        d.requests().exchange().AutoSent.connect(
            [&](const AutoSentFrame& a) { samples.push_back(a.temperature); });
        w.sched.advance(std::uint64_t(1000 - at));
        w.window->Click("Command2");
        w.sched.advance(500);
        EXPECT_EQ(w.form().text("just1"), "-0.4") << w.monitor().toStdString();
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_EQ(w.monitor().count("接收: "), 2);
        EXPECT_FALSE(w.monitor().contains("无应答") || w.monitor().contains("校验错误"));
    }
}

TEST(Cycle, EachReplyMeetsTheButtonThatAskedForIt) {
    Desk d;
    WindowWorld& w = d.w;
    d.config.updateTimeS = 7;
    d.open();
    w.window->Click("Command2");   // offset
    w.window->Click("Command12");  // update time, pressed before the first answer
    w.window->Click("Command29");  // random ID
    EXPECT_EQ(w.ports.written(1).size(), 1u) << "one request on the line at a time";
    w.sched.advance(200);
    EXPECT_EQ(w.ports.written(1).size(), 3u);
    EXPECT_EQ(w.form().text("just1"), "-0.4");
    EXPECT_EQ(w.form().text("zhsj"), "7");
    EXPECT_EQ(w.form().text("random_ID"),
              QString::number(*d.module->ReadRegister(reg::kRandomId, w.sched.now())));
}

TEST(Cycle, ALateAnswerIsShownButNotTaken) {
    Desk d;
    WindowWorld& w = d.w;
    d.open();
    d.module->Faults().silent = true;
    w.window->Click("Command2");
    w.sched.advance(1100);
    EXPECT_TRUE(w.monitor().endsWith("无应答\r\n"));
    // The offset's answer comes 1.5 s late, when nothing waits for it.
    const Bytes late = Framed({0x01, 0x03, 0x02, 0xFF, 0xFC});
    w.arriveAt(1, late, w.sched.now() + 400);
    w.sched.advance(500);
    EXPECT_TRUE(w.monitor().endsWith("接收: \r\n" + GetHEXString(late) + "\r\n"));
    EXPECT_EQ(w.form().text("just1"), " ");
    d.module->Faults().silent = false;
    w.window->Click("Command12");
    w.sched.advance(100);
    EXPECT_EQ(w.form().text("zhsj"), "1");
    EXPECT_EQ(w.form().text("just1"), " ");
}

TEST(Cycle, ClosedPortShowsTheMessageAndSendsNothing) {
    Desk d;
    WindowWorld& w = d.w;
    d.open();
    w.window->Click("cmdClosePort");
    w.window->Click("Command2");
    EXPECT_EQ(w.dialogs.texts(), QStringList{"串口未打开!"});
    EXPECT_TRUE(w.ports.written(1).empty());
    EXPECT_EQ(w.form().text("just1"), " ") << "the read still blanks its box";
}

TEST(Cycle, ClosingThePortEndsWhatWaits) {
    Desk d;
    WindowWorld& w = d.w;
    d.config.turnaroundMs = 300;
    d.open();
    std::vector<Outcome::Kind> kinds;
    for (int i = 0; i < 2; ++i)
        d.requests().Send(ReadRequest(1, reg::kOffset),
                          [&](const Outcome& o) { kinds.push_back(o.kind); });
    w.sched.advance(50);
    w.window->Click("cmdClosePort");
    EXPECT_EQ(kinds,
              (std::vector<Outcome::Kind>{Outcome::Kind::Cancelled, Outcome::Kind::Cancelled}));
    w.sched.advance(2000);
    EXPECT_EQ(kinds.size(), 2u);
    EXPECT_FALSE(w.timer1.enabled());
}

TEST(CycleBeforeLoad, SendingBeforeTheWindowIsLoadedCountsAsClosed) {
    WindowWorld w;
    w.make();
    bool called = false;
    EXPECT_FALSE(
        w.window->requests().Send(ReadRequest(1, 0), [&](const Outcome&) { called = true; }));
    EXPECT_EQ(w.dialogs.texts(), QStringList{"串口未打开!"});
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tqm::testing
