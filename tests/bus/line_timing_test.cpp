#include <gtest/gtest.h>

#include "bus/line_timing.h"

namespace tqm::testing {
namespace {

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

}  // namespace
}  // namespace tqm::testing
