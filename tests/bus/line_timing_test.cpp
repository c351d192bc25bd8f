#include <gtest/gtest.h>

#include "bus/line_timing.h"

#include <optional>
#include <string>
#include <vector>

namespace tqm::testing {
namespace {

LineSettings Line9600() {
    return LineSettings{9600, ModuleParity::None, 1, 8};
}

struct TimingCase {
    LineSettings line;
    std::uint16_t registers;
    std::uint32_t turnaroundMs;
    std::uint64_t quietUs;
    std::uint32_t timeoutMs;
};

class LineTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(LineTiming, TimeOutIsTheAnswersCharactersAndTheTurnaround) {
    const TimingCase& k = GetParam();
    const Request r = ReadRequest(1, 0, k.registers);
    EXPECT_EQ(QuietUs(k.line), k.quietUs);
    EXPECT_EQ(AnswerTimeoutMs(k.line, r, k.turnaroundMs), k.timeoutMs);
    EXPECT_EQ(SilentExchangeUs(k.line, r, k.turnaroundMs),
              WireUs(k.line, 8) + std::uint64_t(k.timeoutMs) * 1000);
}

const TimingCase kTimings[] = {
    // 15 characters of 10 bits at 9600: 15.6 ms, rounded up.
    {{9600, ModuleParity::None, 1, 8}, 5, 10, 3646, 26},
    // 11 bits with parity: 17.2 ms.
    {{9600, ModuleParity::Even, 1, 8}, 5, 10, 4011, 28},
    // 7 characters at 1200: 58.3 ms.
    {{1200, ModuleParity::None, 1, 8}, 1, 0, 29167, 59},
    // Above 19200 the quiet stays at 1.75 ms.
    {{115200, ModuleParity::None, 1, 8}, 5, 10, 1750, 12},
};

INSTANTIATE_TEST_SUITE_P(Table, LineTiming, ::testing::ValuesIn(kTimings));

// What an outcome shows of the module's turnaround, from the request's write to its answer's
// first byte being read.
struct SeenCase {
    const char* name;
    Outcome::Kind kind;
    std::size_t frameBytes;
    std::optional<std::uint64_t> firstByteUs;
    std::optional<std::uint64_t> turnaroundUs;
};

class TurnaroundSeen : public ::testing::TestWithParam<SeenCase> {};

TEST_P(TurnaroundSeen, IsTheTimeToTheFirstByteLessTheRequestAndThatByte) {
    const SeenCase& k = GetParam();
    Outcome o;
    o.kind = k.kind;
    o.frame.assign(k.frameBytes, 0x01);
    // A five-register read at 9600 8N1: the request 8334 us, one character 1042 us.
    EXPECT_EQ(TurnaroundSeenUs(Line9600(), ReadRequest(1, 0, 5), o, k.firstByteUs), k.turnaroundUs);
}

const SeenCase kSeen[] = {
    {"answer", Outcome::Kind::Values, 15, 8334 + 150000 + 1042, 150000},
    {"exception", Outcome::Kind::Exception, 5, 8334 + 30000 + 1042, 30000},
    // Behind a 16 ms latency timer the answer's first byte is read 16 ms after it crossed the
    // line, as late as its last: the turnaround includes the hold, and is not 15 characters
    // short of it.
    {"held_by_a_latency_timer", Outcome::Kind::Values, 15, 8334 + 5000 + 1042 + 16000, 21000},
    {"collision_as_long_as_the_answer", Outcome::Kind::CrcError, 15, 8334 + 60000 + 1042, 60000},
    // Shorter than the answer: a piece of a frame at another setting.
    {"short_garble", Outcome::Kind::CrcError, 4, 8334 + 60000 + 1042, std::nullopt},
    {"nothing", Outcome::Kind::TimedOut, 0, std::nullopt, std::nullopt},
    {"another_stations_frame", Outcome::Kind::Unexpected, 15, 20000, std::nullopt},
    {"answer_without_a_time", Outcome::Kind::Values, 15, std::nullopt, std::nullopt},
    // A clock that shows less than the characters' time (a pty delivers at once): no less than 0.
    {"faster_than_the_wire", Outcome::Kind::Values, 15, 5000, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, TurnaroundSeen, ::testing::ValuesIn(kSeen),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirstByteWait, IsTheTurnaroundWithAMarginBetweenTheFloorAndTheCeiling) {
    const LineSettings l = Line9600();
    // 3.5 characters and the first: 4.69 ms, rounded up.
    EXPECT_EQ(FirstByteFloorMs(l), 5u);
    EXPECT_EQ(FirstByteWaitMs(l, 0, 1000), 5u);
    // 1.04 + 8 + 0.5 + 2 = 11.54 ms.
    EXPECT_EQ(FirstByteWaitMs(l, 8000, 1000), 12u);
    // 1.04 + 150 + 9.38 + 2 = 162.4 ms: within 1.2 times the turnaround and the request.
    EXPECT_EQ(FirstByteWaitMs(l, 150000, 1000), 163u);
    EXPECT_EQ(FirstByteWaitMs(l, 900000, 1000), 960u);
    EXPECT_EQ(FirstByteWaitMs(l, 950000, 1000), 1000u);  // 1012.4 ms: the ceiling
    EXPECT_EQ(FirstByteWaitMs(l, 150000, 100), 100u);
    // 300 baud: the floor is 116.67 + 33.34 ms (each rounded up to the microsecond).
    EXPECT_EQ(FirstByteWaitMs(LineSettings{300, ModuleParity::None, 1, 8}, 0, 1000), 151u);
}

TEST(LateAnswerRound, TheSettingsBeforeTheFirstHeardGoFirstNearestFirst) {
    using Order = std::vector<std::size_t>;
    const struct {
        std::size_t count, firstHeard;
        Order order;
    } rows[] = {
        {8, 4, {3, 2, 1, 0, 4, 5, 6, 7}},
        {8, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {8, 7, {6, 5, 4, 3, 2, 1, 0, 7}},
        {8, 8, {7, 6, 5, 4, 3, 2, 1, 0}},  // heard only after the last
        {1, 1, {0}},
        {0, 0, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(LateAnswerRoundOrder(r.count, r.firstHeard), r.order)
            << r.count << " settings, heard first at " << r.firstHeard;
}

}  // namespace
}  // namespace tqm::testing
