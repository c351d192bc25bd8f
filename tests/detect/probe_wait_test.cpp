#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "detect/probe_wait.h"
#include "module/request.h"

namespace tqm::testing {
namespace {

constexpr int kProbeBytes = 8;

struct WaitCase {
    std::int32_t baud;
    int timeoutMs;    // from the probe's last byte on the line
    double silentMs;  // the probe on the line and the time-out
};

// The figures are worked out by hand: the 3.5 characters of silence that end the probe (at
// least 1.75 ms) and the answer's first character at 10 bits a character, rounded up together,
// plus the 150 ms turnaround allowance and the 20 ms read latency.
class ProbeWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ProbeWait, TimeOutHearsTheAllowedTurnaroundAndTheReadLatency) {
    const WaitCase c = GetParam();
    EXPECT_EQ(ProbeTimeoutMs(c.baud), c.timeoutMs);
    EXPECT_NEAR(SilentTryMs(kProbeBytes, c.baud), c.silentMs, 0.005);

    // A module turning round in kTurnaroundAllowanceMs has its first byte in, and read, by the
    // time-out, and one a millisecond slower than the time-out allows is not heard.
    const double charMs = 10.0 * 1000 / c.baud;
    const double firstByteMs = std::max(3.5 * charMs, 1.75) + charMs;
    EXPECT_GE(c.timeoutMs, firstByteMs + kTurnaroundAllowanceMs + kReadLatencyMs);
    EXPECT_LT(c.timeoutMs, firstByteMs + kTurnaroundAllowanceMs + kReadLatencyMs + 1);
}

INSTANTIATE_TEST_SUITE_P(EngineRates, ProbeWait,
                         ::testing::Values(WaitCase{300, 320, 586.67}, WaitCase{600, 245, 378.33},
                                           WaitCase{1200, 208, 274.67}, WaitCase{2400, 189, 222.33},
                                           WaitCase{4800, 180, 196.67}, WaitCase{9600, 175, 183.33},
                                           WaitCase{19200, 173, 177.17},
                                           WaitCase{38400, 173, 175.08},
                                           WaitCase{57600, 172, 173.39},
                                           WaitCase{115200, 172, 172.69}),
                         [](const auto& info) { return "Baud" + std::to_string(info.param.baud); });

TEST(ProbeWait, ASilentPortCostsAtMost3400msAndSixteen55s) {
    // Ten probes and their time-outs; 56000 is refused without a probe.
    double port = 0;
    for (std::int32_t b : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        port += SilentTryMs(kProbeBytes, b);
    EXPECT_NEAR(port, 2540.33, 0.005);
    EXPECT_LE(port, 3400);
    EXPECT_LE(16 * port, 55000);
}

TEST(ProbeWait, TheProbeIsEightBytes) {
    EXPECT_EQ(Frame(ReadRequest(0, 0, 5)).size(), std::size_t(kProbeBytes));
}

TEST(ProbeWait, AnUnknownRateGetsTheAllowanceAndTheLatency) {
    EXPECT_EQ(ProbeTimeoutMs(0), kTurnaroundAllowanceMs + kReadLatencyMs);
    EXPECT_EQ(SilentTryMs(kProbeBytes, 0), kTurnaroundAllowanceMs + kReadLatencyMs);
}

}  // namespace
}  // namespace tqm::testing
