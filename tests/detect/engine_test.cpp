#include <gtest/gtest.h>

#include <vector>

#include "detect/cautocomm.h"
#include "detect_world.h"
#include "rtu/frame_helpers.h"

namespace tqm::testing {
namespace {

const Bytes kProbe = MakeFrame("00 03 00 00 00 05").value();
const std::vector<std::int32_t> kRates = {300,   600,   1200,  2400,  4800,  9600,
                                          19200, 38400, 56000, 57600, 115200};

ModuleConfig ModuleAt(std::int32_t baud, std::uint32_t turnaroundMs = 5) {
    ModuleConfig c;
    c.line.baud = baud;
    c.turnaroundMs = turnaroundMs;
    return c;
}

// Every try of a port without a module: each rate, the wait runs out.
std::vector<Report> SilentPort(std::int32_t port) {
    std::vector<Report> r;
    for (std::int32_t b : kRates) {
        r.push_back(StartOf(port, b));
        r.push_back(EndOf(port, b, false));
    }
    return r;
}

std::vector<Report> AbsentPort(std::int32_t port) {
    return {StartOf(port, 300), EndOf(port, 300, false)};
}

TEST(Engine, FirstTryIsCom1At300Baud300msAfterTheStart) {
    EngineWorld w;
    w.start(kProbe);
    w.sched.advance(299);
    EXPECT_TRUE(w.reports.empty());
    w.sched.advance(1);
    ASSERT_FALSE(w.reports.empty());
    EXPECT_EQ(w.reports[0], StartOf(1, 300));
    EXPECT_EQ(w.reports[0].at, 300u);
}

TEST(Engine, ScanWithoutModuleTriesEveryRateOfPresentPortsAndOneOfTheOthers) {
    EngineWorld w;
    w.ports.addPort(2);
    w.ports.addPort(5);
    w.ports.setState(7, SimulatedPorts::State::Busy);
    w.start(kProbe);
    ASSERT_TRUE(w.runToEnd());

    std::vector<Report> expected;
    for (std::int32_t p = 1; p <= 16; ++p) {
        const auto tries = (p == 2 || p == 5) ? SilentPort(p) : AbsentPort(p);
        expected.insert(expected.end(), tries.begin(), tries.end());
    }
    expected.push_back(AllOkReport());
    EXPECT_EQ(w.reports, expected);

    // 56000 is refused by the serial object without a write; the port goes on at 57600 and
    // 115200, so every other rate put a probe on the line.
    EXPECT_EQ(w.ports.written(2), std::vector<Bytes>(10, kProbe));
    EXPECT_EQ(w.ports.written(5), std::vector<Bytes>(10, kProbe));
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_FALSE(w.timer.enabled());
    EXPECT_EQ(w.timer.interval(), 10);
    EXPECT_EQ(w.engine->ComPort(), 17);
    EXPECT_EQ(w.engine->BaudIdx(), -1);
    EXPECT_EQ(w.engine->Baudrate(), 0);
}

TEST(Engine, BaudrateIsZeroWhileThereIsNoTry) {
    EngineWorld w;
    EXPECT_EQ(w.engine->Baudrate(), 0);
    std::vector<std::int32_t> seen;
    w.engine->StartDetect.connect(
        [&](std::int32_t, std::int32_t) { seen.push_back(w.engine->Baudrate()); });
    w.start(kProbe);
    EXPECT_EQ(w.engine->Baudrate(), 0);
    ASSERT_TRUE(w.runToEnd());
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen.front(), 300);
    EXPECT_EQ(w.engine->Baudrate(), 0);
}

TEST(Engine, AnswerEndsItsOwnTryWithTheModulesBytes) {
    EngineWorld w;
    ModuleModel module(ModuleAt(2400));
    w.ports.attach(2, module);
    w.start(kProbe);
    ASSERT_TRUE(w.runToEnd());

    const std::vector<Report> tail = {StartOf(2, 2400), RecvOf(2, 2400), EndOf(2, 2400, true),
                                      AllOkReport()};
    ASSERT_GE(w.reports.size(), tail.size());
    EXPECT_EQ(std::vector<Report>(w.reports.end() - 4, w.reports.end()), tail);
    const Bytes& answer = w.reports[w.reports.size() - 3].bytes;
    EXPECT_EQ(answer.size(), 15u);
    EXPECT_TRUE(CheckCRC(answer, static_cast<std::int16_t>(answer.size())));
    EXPECT_EQ(answer, w.engine->RecvBytes());
    // The answer is signalled within the try's wait and reported 300 ms later.
    const std::uint64_t tryStart = w.reports[w.reports.size() - 4].at;
    EXPECT_LT(w.reports[w.reports.size() - 3].at, tryStart + 446 + 300);
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_FALSE(w.timer.enabled());
    EXPECT_EQ(w.timer.interval(), 300);
}

TEST(Engine, ContinueFlagGoesOnWithTheNextTry) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(2, module);
    w.goOn = true;
    w.start(kProbe);
    ASSERT_TRUE(w.runToEnd());

    std::vector<Report> expected = AbsentPort(1);
    for (std::int32_t b : kRates) {
        expected.push_back(StartOf(2, b));
        if (b == 9600) {
            expected.push_back(RecvOf(2, 9600));
            expected.push_back(EndOf(2, 9600, true));
        } else {
            expected.push_back(EndOf(2, b, false));
        }
    }
    for (std::int32_t p = 3; p <= 16; ++p) {
        const auto tries = AbsentPort(p);
        expected.insert(expected.end(), tries.begin(), tries.end());
    }
    expected.push_back(AllOkReport());
    EXPECT_EQ(w.reports, expected);
}

TEST(Engine, AnswerSignalledBetweenTriesIsReportedWithThatTry) {
    EngineWorld w;
    w.ports.addPort(2);
    // One byte of noise 260 ms into the try at 2400 baud: the poll at 300 ms reads it, and the
    // first poll more than 100 ms later (450 ms) falls after the wait (446 ms) and before the
    // next try's tick (456 ms).
    w.engine->StartDetect.connect([&](std::int32_t p, std::int32_t b) {
        if (p == 2 && b == 2400)
            w.sched.scheduleIn(260, [&] { w.ports.injectNoise(2, {0x5A}); });
    });
    std::vector<std::int32_t> statesAtSignal;
    w.comm.OnComm.connect([&] { statesAtSignal.push_back(w.engine->DetectState()); });
    w.start(kProbe);
    ASSERT_TRUE(w.runToEnd());

    ASSERT_EQ(statesAtSignal, std::vector<std::int32_t>{cAutoComm::BeginTry});
    const std::vector<Report> tail = {StartOf(2, 2400), EndOf(2, 2400, false), RecvOf(2, 2400),
                                      EndOf(2, 2400, true), AllOkReport()};
    ASSERT_GE(w.reports.size(), tail.size());
    EXPECT_EQ(std::vector<Report>(w.reports.end() - 5, w.reports.end()), tail);
    EXPECT_EQ(w.reports[w.reports.size() - 3].bytes, Bytes{0x5A});
}

// A slow module (200 ms turnaround at 9600 baud) whose end of answer is only signalled once
// the next try has begun, by a poll that falls into one of the engine's pauses.
struct PauseCase {
    int pausesToSkip;  // 0: after closing the port, 1: after sending the next probe
    bool goOn;
};

class EngineAnswerInPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(EngineAnswerInPause, IsCreditedToTheTryThatProvokedIt) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600, 200));
    w.ports.attach(2, module);
    w.goOn = GetParam().goOn;
    bool armed = false;
    w.engine->StartDetect.connect([&](std::int32_t p, std::int32_t b) {
        if (p == 2 && b == 19200 && !armed) {
            armed = true;
            w.pump.at(GetParam().pausesToSkip, [&] { w.pollTimer.Tick.raise(); });
        }
    });
    w.start(kProbe);
    w.sched.advanceUntil(
        [&] {
            for (const auto& r : w.reports)
                if (r.kind == Report::Recv)
                    return true;
            return false;
        },
        60 * 1000);
    w.sched.advance(cAutoComm::kNextTryMs);

    std::vector<Report> expected = {StartOf(2, 9600),  EndOf(2, 9600, false),
                                    StartOf(2, 19200), EndOf(2, 19200, false),
                                    RecvOf(2, 9600),   EndOf(2, 9600, true)};
    expected.push_back(GetParam().goOn ? StartOf(2, 19200) : AllOkReport());
    std::vector<Report> got;
    bool from9600 = false;
    for (const auto& r : w.reports) {
        from9600 = from9600 || (r.kind == Report::Start && r.baud == 9600);
        if (from9600 && got.size() < expected.size())
            got.push_back(r);
    }
    EXPECT_EQ(got, expected);
    const Bytes& answer = got[4].bytes;
    EXPECT_EQ(answer.size(), 15u);
    EXPECT_TRUE(CheckCRC(answer, static_cast<std::int16_t>(answer.size())));
    if (!GetParam().goOn) {
        EXPECT_FALSE(w.comm.PortOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(Pauses, EngineAnswerInPause,
                         ::testing::Values(PauseCase{0, false}, PauseCase{1, false},
                                           PauseCase{0, true}, PauseCase{1, true}),
                         [](const auto& info) {
                             return std::string(info.param.pausesToSkip == 0 ? "AfterClosing"
                                                                             : "AfterTheProbe") +
                                    (info.param.goOn ? "ThenGoingOn" : "ThenEnding");
                         });

TEST(Engine, BytesLeftFromBeforeTheScanAreNotGluedToTheAnswer) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(2, module);
    // The owner's read of the temperature is answered and read, then the port is closed
    // before the end of that burst has been signalled.
    ASSERT_EQ(w.comm.OpenComm(2, 9600, 0, 0), cComm::Opened);
    w.comm.SendData(MakeFrame("01 03 00 00 00 01").value());
    ASSERT_TRUE(w.sched.advanceUntil([&] { return w.comm.DataLen() == 7; }, 1000));
    w.start(kProbe);
    ASSERT_TRUE(w.runToEnd());

    const std::vector<Report> answers = [&] {
        std::vector<Report> r;
        for (const auto& x : w.reports)
            if (x.kind == Report::Recv)
                r.push_back(x);
        return r;
    }();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], RecvOf(2, 9600));
    EXPECT_EQ(answers[0].bytes.size(), 15u);
    EXPECT_EQ(answers[0].bytes[1], 0x03);
    EXPECT_EQ(answers[0].bytes[2], 0x0A);
}

TEST(Engine, SignalWhileIdleChangesNothing) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(2, module);
    ASSERT_EQ(w.comm.OpenComm(2, 9600, 0, 0), cComm::Opened);
    w.comm.SendData(MakeFrame("01 03 00 00 00 01").value());
    ASSERT_TRUE(w.sched.advanceUntil([&] { return w.comm.DataLen() == 7; }, 1000));
    // Lent but not started: the end of that burst must not start any reports.
    w.engine->InitComm(w.comm, w.timer, kProbe);
    w.sched.advance(2000);
    EXPECT_TRUE(w.reports.empty());
    EXPECT_FALSE(w.timer.enabled());
    EXPECT_EQ(w.engine->DetectState(), cAutoComm::Idle);
}

// The lent timer has another listener that disables it at every tick, as the window's reply
// handler does. Connected before the engine it cannot undo the engine's re-arming.
TEST(Engine, TimerListenerBeforeTheEngineLetsTheScanRunAfterItStallsIt) {
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "window's listener first" : "window's listener last");
        EngineWorld w;
        int conn = 0;
        if (before)
            conn = w.timer.Tick.connect([&] { w.timer.setEnabled(false); });
        w.start(kProbe);
        if (!before)
            conn = w.timer.Tick.connect([&] { w.timer.setEnabled(false); });
        w.sched.advance(60 * 1000);
        EXPECT_EQ(w.ended(), before);
        if (!before) {
            // Stuck after the first try.
            EXPECT_EQ(w.reports, (std::vector<Report>{StartOf(1, 300), EndOf(1, 300, false)}));
        }
        w.timer.Tick.disconnect(conn);
    }
}

TEST(Engine, OwnerMayReleaseTheEngineFromAllOK) {
    EngineWorld w;
    int after = 0;
    w.engine->AllOK.connect([&] { w.engine.reset(); });
    w.engine->AllOK.connect([&] { ++after; });
    w.start(kProbe);
    w.sched.advance(2000);
    EXPECT_EQ(w.engine, nullptr);
    // Every listener was told, and nothing of the engine is left on the timer or the port.
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(w.timer.Tick.empty());
    EXPECT_TRUE(w.comm.OnComm.empty());
    EXPECT_FALSE(w.timer.enabled());
}

TEST(Engine, ReleasedInTheMiddleOfATryHandsThePortBackClosed) {
    EngineWorld w;
    w.ports.addPort(1);
    w.start(kProbe);
    w.sched.advance(300);  // COM1 at 300 baud: probe sent, waiting
    ASSERT_EQ(w.engine->DetectState(), cAutoComm::WaitingForAnswer);
    ASSERT_TRUE(w.comm.PortOpen());
    w.engine.reset();
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_FALSE(w.timer.enabled());
    EXPECT_TRUE(w.timer.Tick.empty());
    const auto n = w.reports.size();
    w.sched.advance(60 * 1000);
    EXPECT_EQ(w.reports.size(), n);
}

TEST(Engine, ReleasedFromAHandlerOrInAPauseStopsQuietly) {
    enum Where { InStartDetect, InEndDetect, InPause };
    for (const Where where : {InStartDetect, InEndDetect, InPause}) {
        SCOPED_TRACE(where);
        EngineWorld w;
        w.ports.addPort(1);
        if (where == InStartDetect)
            w.engine->StartDetect.connect([&](std::int32_t, std::int32_t) { w.engine.reset(); });
        if (where == InEndDetect)
            w.engine->EndDetect.connect(
                [&](std::int32_t, std::int32_t, bool) { w.engine.reset(); });
        if (where == InPause)
            w.pump.at(1, [&] { w.engine.reset(); });
        w.start(kProbe);
        w.sched.advance(60 * 1000);
        EXPECT_EQ(w.engine, nullptr);
        EXPECT_FALSE(w.comm.PortOpen());
        EXPECT_FALSE(w.ended());
    }
}

TEST(Engine, InitCommAgainDropsTheEarlierTimerAndPort) {
    EngineWorld w;
    VirtualTimer other(w.sched);
    w.engine->InitComm(w.comm, w.timer, kProbe);
    w.engine->InitComm(w.comm, other, kProbe);
    EXPECT_TRUE(w.timer.Tick.empty());
    EXPECT_EQ(other.interval(), 300);
    w.engine->StartAutoDetect();
    w.timer.setInterval(10);
    w.timer.setEnabled(true);
    w.sched.advance(100);
    EXPECT_TRUE(w.reports.empty());
    w.sched.advance(200);
    ASSERT_FALSE(w.reports.empty());
    EXPECT_EQ(w.reports[0], StartOf(1, 300));
    w.engine.reset();  // before the timer it borrowed goes
}

}  // namespace
}  // namespace tqm::testing
