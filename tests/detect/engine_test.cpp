#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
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

// What a try that hears nothing costs, worked out by hand: the probe on the line (8 characters
// of the serial object's whole microseconds) and the time-out, ended on the next whole
// millisecond (586.664 -> 587 at 300 baud). 56000 is refused without a probe.
const std::map<std::int32_t, std::uint64_t> kSilentTryMs = {
    {300, 587},   {600, 379},   {1200, 275}, {2400, 223},  {4800, 197},  {9600, 184},
    {19200, 178}, {38400, 176}, {56000, 0},  {57600, 174}, {115200, 173}};
constexpr std::uint64_t kSilentPortMs = 2546;

// The silence that ends bytes making no frame, rounded up to the tick: 3.5 characters, at least
// the exchange's 20 ms floor (117 ms at 300 baud, 59 at 600, 30 at 1200, 20 above).
std::uint64_t BurstEndMs(std::int32_t baud) {
    const std::uint64_t charUs = 10000000 / static_cast<std::uint64_t>(baud);
    return (std::max<std::uint64_t>(charUs * 7 / 2, 20000) + 999) / 1000;
}

ModuleConfig ModuleAt(std::int32_t baud, std::uint32_t turnaroundMs = 5) {
    ModuleConfig c;
    c.line.baud = baud;
    c.turnaroundMs = turnaroundMs;
    return c;
}

// Every try of a port without a module: each rate, no answer.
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

// How long each try on `port` took, by rate (from its StartDetect to its EndDetect).
std::map<std::int32_t, std::uint64_t> TryDurations(const std::vector<Report>& reports,
                                                   std::int32_t port) {
    std::map<std::int32_t, std::uint64_t> d;
    std::uint64_t began = 0;
    for (const Report& r : reports) {
        if (r.port != port)
            continue;
        if (r.kind == Report::Start)
            began = r.at;
        if (r.kind == Report::End)
            d[r.baud] = r.at - began;
    }
    return d;
}

TEST(Engine, ScanOfNoPortAtAllEndsAtOnce) {
    EngineWorld w;
    w.start();
    ASSERT_TRUE(w.ended());
    std::vector<Report> expected;
    for (std::int32_t p = 1; p <= 16; ++p) {
        const auto tries = AbsentPort(p);
        expected.insert(expected.end(), tries.begin(), tries.end());
    }
    expected.push_back(AllOkReport());
    EXPECT_EQ(w.reports, expected);
    EXPECT_EQ(w.reports.back().at, 0u);
    EXPECT_FALSE(w.engine->running());
}

TEST(Engine, ScanWithoutModuleTriesEveryRateOfPresentPortsAndOneOfTheOthers) {
    EngineWorld w;
    w.ports.addPort(2);
    w.ports.addPort(5);
    w.ports.setState(7, SimulatedPorts::State::Busy);
    w.start();
    // The first try begins with the start.
    ASSERT_FALSE(w.reports.empty());
    EXPECT_EQ(w.reports[0], StartOf(1, 300));
    ASSERT_TRUE(w.runToEnd());

    std::vector<Report> expected;
    for (std::int32_t p = 1; p <= 16; ++p) {
        const auto tries = (p == 2 || p == 5) ? SilentPort(p) : AbsentPort(p);
        expected.insert(expected.end(), tries.begin(), tries.end());
    }
    expected.push_back(AllOkReport());
    EXPECT_EQ(w.reports, expected);
    EXPECT_EQ(TryDurations(w.reports, 2), kSilentTryMs);
    EXPECT_EQ(TryDurations(w.reports, 5), kSilentTryMs);
    EXPECT_EQ(w.reports.back().at, 2 * kSilentPortMs);

    // 56000 is refused by the serial object without a write; the port goes on at 57600 and
    // 115200, so every other rate put a probe on the line, through the exchange.
    EXPECT_EQ(w.ports.written(2), std::vector<Bytes>(10, kProbe));
    EXPECT_EQ(w.ports.written(5), std::vector<Bytes>(10, kProbe));
    EXPECT_TRUE(w.frames.empty());
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_TRUE(w.requests.exchange().idle());
    EXPECT_FALSE(w.timer1.enabled());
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
    w.start();
    ASSERT_TRUE(w.runToEnd());
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen.front(), 300);
    EXPECT_EQ(w.engine->Baudrate(), 0);
}

TEST(Engine, AModuleIsCreditedOnceItHasAnsweredTwoProbes) {
    EngineWorld w;
    ModuleModel module(ModuleAt(2400));
    w.ports.attach(2, module);
    std::vector<std::int32_t> states;
    w.requests.exchange().FrameReceived.connect(
        [&](const Bytes&, LineExchange::FrameRole) { states.push_back(w.engine->DetectState()); });
    w.start();
    ASSERT_TRUE(w.runToEnd());

    const std::vector<Report> tail = {StartOf(2, 2400), RecvOf(2, 2400), EndOf(2, 2400, true),
                                      AllOkReport()};
    ASSERT_GE(w.reports.size(), tail.size());
    EXPECT_EQ(std::vector<Report>(w.reports.end() - 4, w.reports.end()), tail);
    // The module heard both probes at its rate and answered each: the first answer came while
    // the first probe waited, the second while the confirming one did.
    const std::vector<Bytes> heard = w.ports.delivered(2);
    EXPECT_EQ(heard, std::vector<Bytes>(2, kProbe));
    ASSERT_EQ(w.frames.size(), 2u);
    EXPECT_EQ(states, (std::vector<std::int32_t>{cAutoComm::Probing, cAutoComm::Confirming}));
    const Bytes& answer = w.reports[w.reports.size() - 3].bytes;
    EXPECT_EQ(answer.size(), 15u);
    EXPECT_TRUE(CheckCRC(answer, static_cast<std::int16_t>(answer.size())));
    EXPECT_EQ(answer, w.frames[1].first);
    EXPECT_EQ(answer, w.engine->RecvBytes());
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_TRUE(w.requests.exchange().idle());
    EXPECT_FALSE(w.timer1.enabled());
}

TEST(Engine, ContinueFlagGoesOnWithTheNextTry) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(2, module);
    w.goOn = true;
    w.start();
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
    const Bytes noise = {0xFF, 0x00, 0x5A, 0xA5};
    ModuleModel module(ModuleAt(c.baud >= 1200 ? c.baud : 9600, c.turnaround));
    const bool answering = c.desk == Desk::Answering || c.desk == Desk::NoiseThenAnswering;
    const bool noisy = c.desk == Desk::NoiseThenSilent || c.desk == Desk::NoiseThenAnswering;
    w.ports.addPort(2);
    if (answering && c.baud >= 1200)
        w.ports.attach(2, module);
    else if (answering)
        // The module's own baud list starts at 1200: a device answering at 300 or 600 baud
        // stands in for it there, its answer leaving the turnaround after the probe.
        w.ports.answerAt(2, c.baud, answer, c.turnaround);
    if (noisy)
        w.ports.staleAtOpen(2, noise);
    w.start();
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

    // Every try that heard nothing took its probe and time-out; held noise first ended as a
    // burst of its own, and the probe went out after it.
    for (const auto& [baud, ms] : TryDurations(w.reports, 2)) {
        if (answering && baud == c.baud)
            continue;
        SCOPED_TRACE(baud);
        const std::uint64_t silent = kSilentTryMs.at(baud);
        EXPECT_EQ(ms, noisy && silent > 0 ? silent + BurstEndMs(baud) : silent);
    }
    // The answer alone, none of the noise: whole, with its CRC.
    const Bytes credited = answering ? w.reports[w.reports.size() - 3].bytes : Bytes{};
    if (answering) {
        EXPECT_EQ(credited.size(), 15u);
        EXPECT_TRUE(CheckCRC(credited, static_cast<std::int16_t>(credited.size())));
        if (c.baud < 1200) {
            EXPECT_EQ(credited, answer);
        }
    } else {
        EXPECT_EQ(w.ports.written(2), std::vector<Bytes>(10, kProbe));
    }
    // The noise is shown at every try that opened the port, the two answers of the credited try
    // after it, and nothing else.
    std::vector<Bytes> shown;
    for (const auto& f : w.frames)
        shown.push_back(f.first);
    std::vector<Bytes> meant;
    for (std::int32_t b : kRates) {
        if (noisy && b != 56000)
            meant.push_back(noise);
        if (answering && b == c.baud) {
            meant.insert(meant.end(), 2, credited);
            break;
        }
    }
    EXPECT_EQ(shown, meant);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineTries, ::testing::ValuesIn(TryCases()),
                         [](const auto& info) { return Name(info.param); });

TEST(Engine, AnAnswerToOnlyOneOfTheTwoProbesCreditsNothing) {
    EngineWorld w;
    const Bytes answer = MakeFrame("01 03 0A 00 FA 00 01 00 05 00 01 00 00").value();
    w.ports.answerAt(2, 4800, answer, 5, 1);
    w.start();
    ASSERT_TRUE(w.runToEnd());
    EXPECT_TRUE(w.only(Report::Recv).empty());
    const std::vector<Report> ends = w.only(Report::End);
    // The unconfirmed answer sent the port round again at the ceiling, 4800 failing again.
    EXPECT_EQ(std::count(ends.begin(), ends.end(), EndOf(2, 4800, false)), 2);
    // Shown once, the second probe waited its whole time-out.
    ASSERT_EQ(w.frames.size(), 1u);
    EXPECT_EQ(w.frames[0].first, answer);
    // Ten rates probed (56000 is refused), the confirming probe, the ten again.
    EXPECT_EQ(w.ports.written(2).size(), 21u);
    EXPECT_EQ(w.engine->ComPort(), 17);
}

TEST(Engine, AModbusDeviceThatRefusesTheProbeTwiceIsCreditedWithItsRefusal) {
    EngineWorld w;
    const Bytes refusal = MakeFrame("05 83 02").value();
    w.ports.answerAt(2, 4800, refusal);
    w.start();
    ASSERT_TRUE(w.runToEnd());
    const std::vector<Report> recv = w.only(Report::Recv);
    ASSERT_EQ(recv, std::vector<Report>{RecvOf(2, 4800)});
    EXPECT_EQ(recv[0].bytes, refusal);
}

TEST(Engine, ANoiseStreamFailsItsTryAndNothingOfItReachesTheNext) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(2, module);
    // 400 bytes of noise from 40 ms into the try at 2400 baud, after the probe has left: 1.7 s
    // on the line, longer than any frame, and longer than the probe may hold its try.
    w.engine->StartDetect.connect([&](std::int32_t p, std::int32_t b) {
        if (p == 2 && b == 2400)
            w.sched.scheduleIn(40, [&] { w.ports.injectNoise(2, Bytes(400, 0x55)); });
    });
    w.start();
    ASSERT_TRUE(w.runToEnd());

    const std::vector<Report> ends = w.only(Report::End);
    EXPECT_EQ(std::count(ends.begin(), ends.end(), EndOf(2, 2400, false)), 1);
    const std::vector<Report> recv = w.only(Report::Recv);
    ASSERT_EQ(recv, std::vector<Report>{RecvOf(2, 9600)});
    EXPECT_EQ(recv[0].bytes.size(), 15u);
    EXPECT_TRUE(CheckCRC(recv[0].bytes, 15));
    // The probe's cap ended the try: what had come by then was shown and failed it; the rest
    // went with the port.
    const int capMs = ProbeCapMs(static_cast<int>(kProbe.size()), 15, 2400);
    ASSERT_EQ(w.frames.size(), 3u);
    EXPECT_EQ(w.frames[0].first,
              Bytes(static_cast<std::size_t>((capMs - 40) * 2400 / 10000), 0x55));
    EXPECT_EQ(TryDurations(w.reports, 2).at(2400), static_cast<std::uint64_t>(capMs));
}

// Another master polling on the line left it never quiet at the slow rates: the probe waited
// for a quiet that never came, and the try, and the scan, never ended. A probe now holds its
// try for its cap at most, and the scan goes on.
TEST(Engine, ATryHeldByAnotherMastersTrafficEndsAtItsCap) {
    EngineWorld w;
    w.ports.addPort(2);
    OtherMaster master(w.sched, w.ports, 2);
    w.start();
    ASSERT_TRUE(w.runToEnd());

    // The master's frames, heard after a probe, send the port round a second time at the
    // ceiling (its first try heard them: the rates in their order again).
    std::vector<Report> expected;
    for (std::int32_t p = 1; p <= 16; ++p) {
        auto tries = p == 2 ? SilentPort(p) : AbsentPort(p);
        if (p == 2) {
            const auto again = SilentPort(p);
            tries.insert(tries.end(), again.begin(), again.end());
        }
        expected.insert(expected.end(), tries.begin(), tries.end());
    }
    expected.push_back(AllOkReport());
    ASSERT_EQ(w.reports, expected);
    const auto capOf = [](std::int32_t rate) {
        return static_cast<std::uint64_t>(ProbeCapMs(static_cast<int>(kProbe.size()), 15, rate));
    };
    const auto firstRoundEnd =
        std::find(w.reports.begin(), w.reports.end(), EndOf(2, 115200, false));
    const std::vector<Report> firstRound(w.reports.begin(), firstRoundEnd + 1);
    const std::vector<Report> secondRound(firstRoundEnd + 1, w.reports.end());
    const std::map<std::int32_t, std::uint64_t> durations = TryDurations(firstRound, 2);
    for (const auto& [rate, ms] : durations)
        EXPECT_LE(ms, capOf(rate)) << rate;
    // In the second round the cap grows with the time-out, from the rate's own to the ceiling.
    const std::uint64_t ceilingMs = w.requests.exchange().ceilingUs() / 1000;
    for (const auto& [rate, ms] : TryDurations(secondRound, 2))
        EXPECT_LE(ms, capOf(rate) - static_cast<std::uint64_t>(ProbeTimeoutMs(rate)) + ceilingMs)
            << rate;
    // At 300 baud each request of the other master takes 267 ms on the line and the next comes
    // within 300 ms: the probe never went out and the cap ended the try.
    EXPECT_EQ(durations.at(300), capOf(300));
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_TRUE(w.requests.exchange().idle());
}

TEST(Engine, AnEngineNeverStartedLeavesTheWindowsRequestsAlone) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(2, module);
    ASSERT_EQ(w.comm.OpenComm(2, 9600, 0, 0), cComm::Opened);
    std::optional<Outcome> got;
    w.requests.Submit(ReadRequest(1, 0), [&](const Outcome& o) { got = o; });
    w.sched.advance(2000);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok());
    EXPECT_TRUE(w.reports.empty());
    EXPECT_EQ(w.engine->DetectState(), cAutoComm::Idle);
    EXPECT_TRUE(w.comm.PortOpen());
}

// A port lost while its probe waits ends that try; the next port gets every try whole, though
// the loss is told after the close, when the next port's probe is already on its way.
TEST(Engine, ALostPortEndsItsTryAndTheNextPortGetsItsTriesWhole) {
    EngineWorld w;
    w.ports.addPort(1);
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(2, module);
    // COM1's probe at 300 baud is out by 267 ms, and the line quiet 117 ms later.
    w.sched.scheduleIn(400, [&] { w.ports.unplug(1); });
    w.start();
    ASSERT_TRUE(w.runToEnd());

    std::vector<Report> expected = {StartOf(1, 300), EndOf(1, 300, false)};
    for (std::int32_t b : kRates) {
        expected.push_back(StartOf(2, b));
        if (b == 9600) {
            expected.push_back(RecvOf(2, 9600));
            expected.push_back(EndOf(2, 9600, true));
            break;
        }
        expected.push_back(EndOf(2, b, false));
    }
    expected.push_back(AllOkReport());
    ASSERT_EQ(w.reports, expected);
    EXPECT_EQ(w.reports[1].at, 400u);
    std::map<std::int32_t, std::uint64_t> silent = TryDurations(w.reports, 2);
    silent.erase(9600);
    for (const auto& [baud, ms] : silent)
        EXPECT_EQ(ms, kSilentTryMs.at(baud)) << baud;
}

// On a back-end that does not report arrivals the serial object reads the port every 50 ms;
// the time-out reads it once more, so an answer in by then is heard.
class PollingBackEnd : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(PollingBackEnd, AModuleAt9600IsFoundWithinTheAllowance) {
    EngineWorld w;
    w.ports.setNotifying(false);
    ModuleModel module(ModuleAt(9600, GetParam()));
    w.ports.attach(2, module);
    w.start();
    ASSERT_TRUE(w.runToEnd());
    EXPECT_FALSE(w.comm.notified());
    EXPECT_EQ(w.only(Report::Recv), std::vector<Report>{RecvOf(2, 9600)});
}

INSTANTIATE_TEST_SUITE_P(Turnarounds, PollingBackEnd, ::testing::Values(5u, 100u, 150u),
                         [](const auto& info) {
                             return "Turnaround" + std::to_string(info.param);
                         });

TEST(Engine, OwnerMayReleaseTheEngineFromAllOK) {
    EngineWorld w;
    ModuleModel module(ModuleAt(9600));
    w.ports.attach(1, module);
    int after = 0;
    w.engine->AllOK.connect([&] { w.engine.reset(); });
    w.engine->AllOK.connect([&] { ++after; });
    w.start();
    w.sched.advance(5000);
    EXPECT_EQ(w.engine, nullptr);
    // Every listener was told, and nothing of the engine is left on the port or the line.
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_TRUE(w.requests.exchange().idle());
    EXPECT_FALSE(w.timer1.enabled());
}

TEST(Engine, ReleasedInTheMiddleOfATryHandsThePortBackClosed) {
    EngineWorld w;
    w.ports.addPort(1);
    w.start();
    w.sched.advance(100);  // COM1 at 300 baud: probe sent, waiting
    ASSERT_EQ(w.engine->DetectState(), cAutoComm::Probing);
    ASSERT_TRUE(w.comm.PortOpen());
    ASSERT_FALSE(w.requests.exchange().idle());
    w.engine.reset();
    EXPECT_FALSE(w.comm.PortOpen());
    EXPECT_TRUE(w.requests.exchange().idle());
    EXPECT_FALSE(w.timer1.enabled());
    const auto n = w.reports.size();
    w.sched.advance(60 * 1000);
    EXPECT_EQ(w.reports.size(), n);
}

TEST(Engine, ReleasedFromAHandlerStopsQuietly) {
    enum Where { InStartDetect, InEndDetect, InRecvData };
    for (const Where where : {InStartDetect, InEndDetect, InRecvData}) {
        SCOPED_TRACE(where);
        EngineWorld w;
        ModuleModel module(ModuleAt(1200));
        w.ports.attach(1, module);
        if (where == InStartDetect)
            w.engine->StartDetect.connect([&](std::int32_t, std::int32_t) { w.engine.reset(); });
        if (where == InEndDetect)
            w.engine->EndDetect.connect(
                [&](std::int32_t, std::int32_t, bool) { w.engine.reset(); });
        if (where == InRecvData)
            w.engine->RecvData.connect([&](Bytes&, bool&) { w.engine.reset(); });
        w.start();
        w.sched.advance(60 * 1000);
        EXPECT_EQ(w.engine, nullptr);
        EXPECT_FALSE(w.comm.PortOpen());
        EXPECT_TRUE(w.requests.exchange().idle());
        EXPECT_FALSE(w.ended());
    }
}

}  // namespace
}  // namespace tqm::testing
