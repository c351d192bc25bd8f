#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/cautocomm.h"
#include "detect/probe_wait.h"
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
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_EQ(w.timer1.interval(), 10);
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
    // The answer is heard by the first deadline, signalled within the cap and reported 300 ms
    // later.
    const std::uint64_t tryStart = w.reports[w.reports.size() - 4].at;
    EXPECT_LE(w.reports[w.reports.size() - 3].at,
              tryStart + FirstDeadlineMs(kProbe, 2400) + AnswerCapMs(kProbe, 2400, 100, 50) + 300);
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_EQ(w.timer1.interval(), 300);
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

// One scan of COM2 (COM1 absent) for each row: a silent port, a module that answers the probe
// at one rate after a turnaround, and either of them behind a driver that holds noise from
// before each open.
enum class Desk { Silent, Answering, NoiseThenSilent, NoiseThenAnswering };

struct TryCase {
    Desk desk;
    std::int32_t baud;         // the module's rate (answering rows)
    std::uint32_t turnaround;  // ms (answering rows)
};

std::string Name(const TryCase& c) {
    static const char* desks[] = {"Silent", "Answering", "NoiseThenSilent", "NoiseThenAnswering"};
    std::string n = desks[static_cast<int>(c.desk)];
    if (c.desk == Desk::Answering || c.desk == Desk::NoiseThenAnswering)
        n += "At" + std::to_string(c.baud) + "Turnaround" + std::to_string(c.turnaround);
    return n;
}

std::vector<TryCase> TryCases() {
    std::vector<TryCase> cases = {{Desk::Silent, 0, 0}, {Desk::NoiseThenSilent, 0, 0}};
    for (const Desk d : {Desk::Answering, Desk::NoiseThenAnswering})
        for (std::int32_t b : kRates)
            if (b != 56000)
                for (std::uint32_t t : {0u, 20u, 50u, 100u})
                    cases.push_back({d, b, t});
    return cases;
}

class EngineTries : public ::testing::TestWithParam<TryCase> {};

TEST_P(EngineTries, EveryAnswerIsCreditedToItsOwnTryAndNothingElseIs) {
    const TryCase c = GetParam();
    EngineWorld w;
    const Bytes answer = MakeFrame("01 03 0A 00 FA 00 01 00 05 00 01 00 00").value();
    ModuleModel module(ModuleAt(c.baud >= 1200 ? c.baud : 9600, c.turnaround));
    const bool answering = c.desk == Desk::Answering || c.desk == Desk::NoiseThenAnswering;
    w.ports.addPort(2);
    if (answering && c.baud >= 1200)
        w.ports.attach(2, module);
    else if (answering)
        // The module's own baud list starts at 1200: a device answering at 300 or 600 baud
        // stands in for it there, its answer leaving the turnaround after the probe.
        w.ports.answerAt(2, c.baud, answer, c.turnaround);
    if (c.desk == Desk::NoiseThenSilent || c.desk == Desk::NoiseThenAnswering)
        w.ports.staleAtOpen(2, {0xFF, 0x00, 0x5A, 0xA5});
    w.start(kProbe);
    ASSERT_TRUE(w.runToEnd());

    std::vector<Report> expected = AbsentPort(1);
    for (std::int32_t b : kRates) {
        expected.push_back(StartOf(2, b));
        if (answering && b == c.baud) {
            expected.push_back(RecvOf(2, b));
            expected.push_back(EndOf(2, b, true));
            break;
        }
        expected.push_back(EndOf(2, b, false));
    }
    if (!answering)
        for (std::int32_t p = 3; p <= 16; ++p) {
            const auto tries = AbsentPort(p);
            expected.insert(expected.end(), tries.begin(), tries.end());
        }
    expected.push_back(AllOkReport());
    ASSERT_EQ(w.reports, expected);

    // Every try that heard nothing ended at its first deadline (56000 at once, refused).
    for (std::size_t i = 0; i + 1 < w.reports.size(); ++i) {
        const Report& r = w.reports[i];
        const Report& next = w.reports[i + 1];
        if (r.kind != Report::Start || r.port != 2 || next.kind != Report::End || next.ok)
            continue;
        SCOPED_TRACE(r.baud);
        EXPECT_EQ(next.at - r.at,
                  r.baud == 56000 ? 0u : std::uint64_t(FirstDeadlineMs(kProbe, r.baud)));
    }
    if (!answering) {
        EXPECT_EQ(w.ports.written(2), std::vector<Bytes>(10, kProbe));
        return;
    }
    // The answer alone, none of the noise: whole, with its CRC.
    const Report& got = w.reports[w.reports.size() - 3];
    EXPECT_EQ(got.bytes.size(), 15u);
    EXPECT_TRUE(CheckCRC(got.bytes, static_cast<std::int16_t>(got.bytes.size())));
    if (c.baud < 1200) {
        EXPECT_EQ(got.bytes, answer);
    }
    const std::uint64_t tryStart = w.reports[w.reports.size() - 4].at;
    EXPECT_LE(got.at, tryStart + FirstDeadlineMs(kProbe, c.baud) +
                          AnswerCapMs(kProbe, c.baud, 100, 50) + cAutoComm::kAnswerSettleMs);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineTries, ::testing::ValuesIn(TryCases()),
                         [](const auto& info) { return Name(info.param); });

// A module that answers at 9600 later than the first deadline allows: at 150 ms it is still
// heard in its own try; later it is not found at all, as its answer dies at the close and no
// other rate of the same line carries it.
struct LateCase {
    std::uint32_t turnaround;
    bool found;
};

class EngineLateModule : public ::testing::TestWithParam<LateCase> {};

TEST_P(EngineLateModule, IsFoundInItsOwnTryOrNotAtAll) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600, GetParam().turnaround));
    w.ports.attach(2, module);
    w.start(kProbe);
    ASSERT_TRUE(w.runToEnd());
    std::vector<Report> recv;
    for (const auto& r : w.reports)
        if (r.kind == Report::Recv)
            recv.push_back(r);
    if (GetParam().found) {
        ASSERT_EQ(recv, std::vector<Report>{RecvOf(2, 9600)});
        EXPECT_EQ(recv[0].bytes.size(), 15u);
    } else {
        EXPECT_TRUE(recv.empty());
        EXPECT_EQ(w.engine->ComPort(), 17);
    }
    // The module heard the probe at 9600 once, whatever came of it.
    EXPECT_EQ(w.ports.delivered(2).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Turnarounds, EngineLateModule,
                         ::testing::Values(LateCase{150, true}, LateCase{250, false},
                                           LateCase{400, false}),
                         [](const auto& info) {
                             return "Turnaround" + std::to_string(info.param.turnaround);
                         });

TEST(Engine, NoiseStreamCutAtTheCapIsNotGluedToTheNextAnswer) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(2, module);
    w.goOn = true;
    // 400 bytes of noise from 20 ms into the try at 2400 baud: 1.7 s on the line, longer than
    // the first deadline and the cap together, so the try takes what came by the cap.
    w.engine->StartDetect.connect([&](std::int32_t p, std::int32_t b) {
        if (p == 2 && b == 2400)
            w.sched.scheduleIn(20, [&] { w.ports.injectNoise(2, Bytes(400, 0x55)); });
    });
    w.start(kProbe);
    ASSERT_TRUE(w.runToEnd());

    std::vector<Report> recv;
    for (const auto& r : w.reports)
        if (r.kind == Report::Recv)
            recv.push_back(r);
    ASSERT_EQ(recv, (std::vector<Report>{RecvOf(2, 2400), RecvOf(2, 9600)}));
    // Cut at the cap: what the polls had read by then, and nothing of it later.
    EXPECT_GT(recv[0].bytes.size(), 0u);
    EXPECT_LT(recv[0].bytes.size(), 400u);
    EXPECT_EQ(recv[1].bytes.size(), 15u);
    EXPECT_TRUE(CheckCRC(recv[1].bytes, 15));
}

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
    w.engine->InitComm(w.comm, w.timer1, kProbe);
    w.sched.advance(2000);
    EXPECT_TRUE(w.reports.empty());
    EXPECT_FALSE(w.timer1.enabled());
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
            conn = w.timer1.Tick.connect([&] { w.timer1.setEnabled(false); });
        w.start(kProbe);
        if (!before)
            conn = w.timer1.Tick.connect([&] { w.timer1.setEnabled(false); });
        w.sched.advance(60 * 1000);
        EXPECT_EQ(w.ended(), before);
        if (!before) {
            // Stuck after the first try.
            EXPECT_EQ(w.reports, (std::vector<Report>{StartOf(1, 300), EndOf(1, 300, false)}));
        }
        w.timer1.Tick.disconnect(conn);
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
    EXPECT_TRUE(w.timer1.Tick.empty());
    EXPECT_TRUE(w.comm.OnComm.empty());
    EXPECT_FALSE(w.timer1.enabled());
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
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_TRUE(w.timer1.Tick.empty());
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
            w.hookPump.at(1, [&] { w.engine.reset(); });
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
    w.engine->InitComm(w.comm, w.timer1, kProbe);
    w.engine->InitComm(w.comm, other, kProbe);
    EXPECT_TRUE(w.timer1.Tick.empty());
    EXPECT_EQ(other.interval(), 300);
    w.engine->StartAutoDetect();
    w.timer1.setInterval(10);
    w.timer1.setEnabled(true);
    w.sched.advance(100);
    EXPECT_TRUE(w.reports.empty());
    w.sched.advance(200);
    ASSERT_FALSE(w.reports.empty());
    EXPECT_EQ(w.reports[0], StartOf(1, 300));
    w.engine.reset();  // before the timer it borrowed goes
}

}  // namespace
}  // namespace tqm::testing
