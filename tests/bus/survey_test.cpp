// The survey of a line, through the exchange core over a simulated line with several modules,
// in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bus/line_timing.h"
#include "module/registers.h"
#include "tests/bus/bus_world.h"

namespace tqm::testing {
namespace {

const LineSettings k9600 = Line(9600);

// The survey at one setting only, as most tests need: the first phase is the subject of its own.
SurveyOptions At(const LineSettings& line) {
    SurveyOptions o;
    o.settings = {line};
    return o;
}

std::vector<std::uint8_t> Addresses(const SurveyReport& r) {
    std::vector<std::uint8_t> a;
    for (const StationReport& s : r.stations)
        a.push_back(s.address);
    return a;
}

const StationReport* Row(const SurveyReport& r, std::uint8_t address) {
    for (const StationReport& s : r.stations) {
        if (s.address == address)
            return &s;
    }
    return nullptr;
}

// --- Lines of modules, each told as one module with its identity ---

struct LineCase {
    const char* name;
    std::vector<std::uint8_t> addresses;
};

class SurveyFinds : public ::testing::TestWithParam<LineCase> {};

TEST_P(SurveyFinds, EveryModuleWithItsIdentityAndNothingElse) {
    BusWorld w;
    for (const std::uint8_t a : GetParam().addresses)
        w.onLine(a);
    BusSurvey survey;  // every setting of the module
    const SurveyReport r = w.Drive(survey);
    std::vector<std::uint8_t> want = GetParam().addresses;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Addresses(r), want);
    // Only the line's own setting answered the probe, so only it was swept.
    if (want.empty())
        EXPECT_TRUE(survey.answering().empty());
    else
        EXPECT_EQ(survey.answering(), std::vector<LineSettings>{k9600});
    EXPECT_TRUE(r.noisy.empty());
    for (const StationReport& s : r.stations) {
        const ModuleModel* m = nullptr;
        for (const auto& mod : w.modules) {
            if (mod->Address() == s.address)
                m = mod.get();
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(s.verdict, Verdict::Module) << int(s.address) << s.evidence.toStdString();
        EXPECT_EQ(s.line, k9600);
        ASSERT_TRUE(s.moduleLine.has_value()) << int(s.address);
        EXPECT_EQ(*s.moduleLine, k9600);
        EXPECT_EQ(s.id, const_cast<ModuleModel*>(m)->ReadRegister(reg::kRandomId, 0));
        EXPECT_EQ(s.sensorType, std::optional<std::uint16_t>(0));
        ASSERT_TRUE(s.temperatureTenths.has_value());
        EXPECT_NEAR(*s.temperatureTenths, 250, 15);
    }
    // The sweep's requests reached each address once at the line's setting, and no request
    // ever went to an address outside 0 ... 247.
    EXPECT_EQ(survey.phase(), SurveyPhase::Done);
}

const LineCase kLines[] = {
    {"empty_line", {}},
    {"one_module", {1}},
    {"three_mixed", {200, 1, 17}},
    {"ten_mixed", {1, 2, 3, 47, 99, 100, 128, 200, 246, 247}},
};

INSTANTIATE_TEST_SUITE_P(Table, SurveyFinds, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Survey, ModulesAtDifferentSettingsOnOneLineAreEachFoundAtTheirOwn) {
    BusWorld w;
    w.onLine(1, k9600);
    w.onLine(4, Line(19200, ModuleParity::Even));
    w.onLine(9, Line(4800, ModuleParity::Odd, 2));
    w.onLine(9, Line(115200), 5);  // the same address at another rate is another module
    BusSurvey survey;
    const SurveyReport r = w.Drive(survey);
    ASSERT_EQ(r.stations.size(), 4u);
    EXPECT_EQ(survey.answering().size(), 4u);
    for (const StationReport& s : r.stations) {
        EXPECT_EQ(s.verdict, Verdict::Module) << int(s.address);
        ASSERT_TRUE(s.moduleLine.has_value());
        EXPECT_EQ(*s.moduleLine, s.line)
            << int(s.address) << " reached at " << SettingsText(s.line).toStdString();
    }
    EXPECT_EQ(Row(r, 4)->line, Line(19200, ModuleParity::Even));
}

// --- Two modules on one address, a noisy line ---

TEST(Survey, TwoModulesOnOneAddressBesideCleanOnesAreFlaggedNeverListedAsOne) {
    BusWorld w;
    w.onLine(1);
    w.onLine(5, k9600, 77);
    w.onLine(5, k9600, 78);
    w.onLine(9);
    BusSurvey survey(At(k9600));
    const SurveyReport r = w.Drive(survey);
    EXPECT_EQ(Addresses(r), (std::vector<std::uint8_t>{1, 5, 9}));
    const StationReport* shared = Row(r, 5);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->verdict, Verdict::SharedAddress) << shared->evidence.toStdString();
    EXPECT_FALSE(shared->id.has_value());
    EXPECT_EQ(shared->reads.crcErrors, 3);
    EXPECT_TRUE(shared->evidence.contains(QStringLiteral("3 failed the CRC")))
        << shared->evidence.toStdString();
    EXPECT_EQ(Row(r, 1)->verdict, Verdict::Module);
    EXPECT_EQ(Row(r, 9)->verdict, Verdict::Module);
    EXPECT_TRUE(r.noisy.empty());
}

TEST(Survey, TwoSharedAddressesOnOneLineAreBothFlagged) {
    BusWorld w;
    for (const std::uint32_t seed : {11U, 12U})
        w.onLine(30, k9600, seed);
    for (const std::uint32_t seed : {21U, 22U, 23U})
        w.onLine(31, k9600, seed);
    w.onLine(60);
    BusSurvey survey(At(k9600));
    const SurveyReport r = w.Drive(survey);
    EXPECT_EQ(Row(r, 30)->verdict, Verdict::SharedAddress);
    EXPECT_EQ(Row(r, 31)->verdict, Verdict::SharedAddress);
    EXPECT_EQ(Row(r, 60)->verdict, Verdict::Module);
}

TEST(Survey, FailuresSpreadOverANoisyLineAreNotCalledAConflict) {
    BusWorld w;
    w.onLine(3);
    w.onLine(120);
    // Two bytes of noise every 40 ms: they fall into the waits of some addresses, and then into
    // each of their re-reads: a read the noise spoilt ends 20 ms after it (the silence), so its
    // re-read waits from about 32 ms to 46 ms after it (the quiet, the request, the 14 ms wait).
    w.ports.setNoise(BusWorld::kPort, 40, Bytes{0x5A, 0xC3});
    BusSurvey survey(At(k9600));
    const SurveyReport r = w.Drive(survey);
    ASSERT_EQ(r.noisy, std::vector<LineSettings>{k9600});
    int noisy = 0;
    for (const StationReport& s : r.stations) {
        EXPECT_NE(s.verdict, Verdict::SharedAddress)
            << int(s.address) << ": " << s.evidence.toStdString();
        noisy += s.verdict == Verdict::NoisyLine ? 1 : 0;
    }
    EXPECT_GT(noisy, 3) << "the noise fell at many addresses";
    ASSERT_NE(Row(r, 3), nullptr);
    EXPECT_EQ(Row(r, 3)->verdict, Verdict::Module);
    ASSERT_NE(Row(r, 120), nullptr);
    EXPECT_EQ(Row(r, 120)->verdict, Verdict::Module);
}

// --- The first phase ---

TEST(Survey, OnlyTheSettingsWhereSomethingAnsweredAreSweptACollisionIncluded) {
    BusWorld w;
    // Two modules at 2400 8E1 on one address: the broadcast probe's answers collide.
    w.onLine(8, Line(2400, ModuleParity::Even), 1);
    w.onLine(8, Line(2400, ModuleParity::Even), 2);
    BusSurvey survey;
    const SurveyReport r = w.Drive(survey);
    EXPECT_EQ(survey.answering(), std::vector<LineSettings>{Line(2400, ModuleParity::Even)});
    // 48 probes, 247 sweep reads and two more reads of the failing address.
    EXPECT_EQ(w.exchanges, 48 + 247 + 2);
    ASSERT_EQ(r.stations.size(), 1u);
    EXPECT_EQ(r.stations[0].verdict, Verdict::SharedAddress);
}

// --- Stop ---

struct StopCase {
    const char* name;
    SurveyPhase at;
    int after;  // steps of that phase taken before the stop
};

class SurveyStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(SurveyStop, ActsBeforeTheNextRequestAndKeepsWhatWasRead) {
    BusWorld w;
    w.onLine(2);
    w.onLine(40);
    BusSurvey survey;
    int seen = 0;
    std::size_t written = 0;
    const SurveyReport r = w.Drive(survey, [&](const BusSurvey& s) {
        if (s.phase() == GetParam().at && seen++ == GetParam().after) {
            written = w.ports.written(BusWorld::kPort).size();
            return true;
        }
        return false;
    });
    EXPECT_EQ(survey.phase(), SurveyPhase::Stopped);
    EXPECT_FALSE(survey.Next().has_value());
    ASSERT_GT(written, 0u);
    EXPECT_EQ(w.ports.written(BusWorld::kPort).size(), written) << "nothing more was sent";
    w.sched.advance(1000);
    EXPECT_EQ(w.ports.written(BusWorld::kPort).size(), written);
    switch (GetParam().at) {
        case SurveyPhase::Settings:
            EXPECT_TRUE(r.stations.empty());
            break;
        case SurveyPhase::Sweep:
            // Address 2 was read and identified, 40 not yet reached.
            EXPECT_EQ(Addresses(r), std::vector<std::uint8_t>{2});
            break;
        default:
            // Stopped in the middle of address 2's identity: it is a module, its ID unread.
            ASSERT_EQ(Addresses(r), std::vector<std::uint8_t>{2});
            EXPECT_EQ(r.stations[0].verdict, Verdict::Module);
            EXPECT_FALSE(r.stations[0].id.has_value());
            break;
    }
}

const StopCase kStops[] = {
    {"settings", SurveyPhase::Settings, 3},
    {"sweep", SurveyPhase::Sweep, 10},
    {"identify", SurveyPhase::Identify, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, SurveyStop, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Its time ---

// --- Late answers: read once more, at the ceiling ---

// The probe's answer came 5 ms after the request; then, scripted, what the sweep meets.
struct LateCase {
    const char* name;
    std::uint8_t probeStation;        // whose clean answer the probe got (0: a collision)
    std::uint8_t silent;              // an address whose read timed out
    std::optional<std::uint8_t> met;  // the next address's read met silent's late answer
};

class SurveyLate : public ::testing::TestWithParam<LateCase> {};

TEST_P(SurveyLate, AnAddressWhoseAnswerBeganLateIsReadOnceMoreAtTheCeiling) {
    const LateCase& k = GetParam();
    SurveyOptions o = At(k9600);
    o.ceilingMs = 700;
    BusSurvey survey(o);
    std::vector<SurveyStep> steps;
    while (const std::optional<SurveyStep> step = survey.Next()) {
        steps.push_back(*step);
        const std::uint8_t station = step->request.station;
        Outcome out;
        out.kind = Outcome::Kind::TimedOut;
        std::optional<std::uint64_t> turnaround;
        if (station == 0) {
            out.kind = k.probeStation != 0 ? Outcome::Kind::Values : Outcome::Kind::CrcError;
            out.station = k.probeStation;
            out.values = {215, k.probeStation, 1, 5, 0};
            out.frame.assign(15, k.probeStation);
            turnaround = 5000;
        } else if (k.met && station == k.silent + 1 && steps.size() < 250) {
            out.kind = Outcome::Kind::Unexpected;
            out.frame = {k.silent, 0x03, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        }
        survey.Take(out, turnaround);
    }
    // The probe, the sweep, and one read more of the silent address at the ceiling: no other.
    ASSERT_EQ(steps.size(), 1u + 247u + 1u);
    EXPECT_EQ(steps[0].timeoutMs, 700u);  // learning: the probe waits the ceiling
    const std::uint32_t wait = FirstByteWaitMs(k9600, 5000, 700);
    int retries = 0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        if (steps[i].timeoutMs == 700u) {
            ++retries;
            EXPECT_EQ(steps[i].request.station, k.silent);
            EXPECT_EQ(steps[i - 1].request.station, k.met ? k.silent + 1 : k.silent);
        } else {
            EXPECT_EQ(steps[i].timeoutMs, wait) << i;
        }
    }
    EXPECT_EQ(retries, 1);
}

const LateCase kLate[] = {
    // The broadcast named station 9, whose own read met nothing.
    {"answered_the_probe_not_its_read", 9, 9, std::nullopt},
    // Station 20's answer came after its wait, into station 21's read.
    {"late_answer_met_the_next_read", 0, 20, 20},
};

INSTANTIATE_TEST_SUITE_P(Table, SurveyLate, ::testing::ValuesIn(kLate),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Survey, TheEstimateIsTheWorstCaseAndAnEmptyLineTakesIt) {
    BusWorld w;
    w.onLine(1, Line(1200));  // answers the probe at 1200 only
    BusSurvey survey;
    const std::uint64_t probes = survey.SettingsEstimateUs();
    const std::uint64_t start = w.lineClock.NowUs();
    w.Drive(survey);
    const std::uint64_t took = w.lineClock.NowUs() - start;
    ASSERT_EQ(survey.answering(), (std::vector<LineSettings>{Line(1200)}));
    const std::uint64_t estimate = probes + survey.SweepEstimateUs(0) + survey.ModuleEstimateUs(0);
    // 47 silent settings wait the ceiling each; the module found answers sooner than its
    // allowance. The virtual clock's whole milliseconds add a little to each exchange.
    EXPECT_LE(took, estimate);
    EXPECT_GE(took, (probes + survey.SweepEstimateUs(0)) * 95 / 100);
    EXPECT_GE(probes, 47u * 1'000'000u);
}

TEST(Survey, SweepOf247AddressesAt9600IsSizedFromTheLearnedTurnaround) {
    BusWorld w;
    w.onLine(247);
    BusSurvey survey(At(k9600));
    w.Drive(survey);
    ASSERT_EQ(survey.answering().size(), 1u);
    // The module's 5 ms, and the 3.5 characters it keeps quiet before answering.
    const std::optional<std::uint64_t> learned = survey.LearnedTurnaroundUs(0);
    ASSERT_TRUE(learned.has_value());
    EXPECT_GE(*learned, 5000u);
    EXPECT_LE(*learned, 5000u + QuietUs(k9600) + 1000u) << *learned;
    // One character, the turnaround and a sixteenth of it, 2 ms: 14 ms an address (the virtual
    // clock's whole milliseconds read the first byte up to 1 ms after it came).
    EXPECT_EQ(survey.SweepTimeoutMs(0), FirstByteWaitMs(k9600, *learned, 1000));
    EXPECT_EQ(survey.SweepTimeoutMs(0), 14u);
    // No slower than a client that waits 24 ms from each request's write (libmodbus's sweep).
    EXPECT_LE(survey.SweepEstimateUs(0), 247u * 24000u);
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// A receiver that cannot tell even parity from none (a pseudo-terminal) answers at both: the
// outcomes are scripted, as such a line gives them.
class SurveyVerdictsSeenTwice : public ::testing::TestWithParam<bool> {};

TEST_P(SurveyVerdictsSeenTwice, IsListedOnceAtTheSettingsItsModulesName) {
    // With the parameter, module 1's read at its own settings went unanswered (a busy machine).
    const bool missed = GetParam();
    SurveyOptions o;
    o.settings = {Line(9600, ModuleParity::Even), Line(9600)};
    BusSurvey survey(o);
    while (const std::optional<SurveyStep> step = survey.Next()) {
        Outcome out;
        const Request& r = step->request;
        if (missed && r.station == 1 && step->line == Line(9600)) {
            out.kind = Outcome::Kind::TimedOut;
        } else if (r.station == 0 || r.station == 7) {
            out.kind = Outcome::Kind::CrcError;  // the probe meets 1 and the two at 7 at once
        } else if (r.station == 1) {
            out.kind = Outcome::Kind::Values;
            out.station = 1;
            if (r.reg == reg::kTemperature)
                out.values = {250, 1, 1, 5, 0};  // 9600 baud
            else if (r.reg == reg::kStopBits)
                out.values = {0, 0};  // one stop bit, no parity
            else
                out.values = {r.reg == reg::kRandomId ? std::uint16_t(4242) : std::uint16_t(0)};
            out.value = out.values[0];
        }
        survey.Take(out);
    }
    const SurveyReport r = Classify(survey);
    ASSERT_EQ(survey.answering().size(), 2u);
    ASSERT_EQ(Addresses(r), (std::vector<std::uint8_t>{1, 7}));
    for (const StationReport& s : r.stations)
        EXPECT_EQ(s.line, Line(9600)) << int(s.address);
    EXPECT_EQ(r.stations[0].id, std::optional<std::uint16_t>(4242));
    EXPECT_EQ(r.stations[1].verdict, Verdict::SharedAddress);
}

INSTANTIATE_TEST_SUITE_P(Table, SurveyVerdictsSeenTwice, ::testing::Bool());

}  // namespace
}  // namespace tqm::testing
