#include <gtest/gtest.h>

#include "detect/probe_wait.h"
#include "rtu/frame_helpers.h"

namespace tqm::testing {
namespace {

const Bytes kProbe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

struct WaitCase {
    std::int32_t baud;
    int legacyMs;  // 4.5 probe times, half to even, at least 100
    int waitMs;    // what the engine arms
};

// The wait figures are worked out by hand: probe (8 bytes) and answer (15 bytes) at 10 bits a
// byte, rounded up, plus 100 ms turnaround, 100 ms gap, two 50 ms polls and 50 ms margin.
class ProbeWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ProbeWait, IsNeverShorterThanTheOldWaitAndCoversTheAnswersSignal) {
    const WaitCase c = GetParam();
    EXPECT_EQ(LegacyProbeWaitMs(static_cast<int>(kProbe.size()), c.baud), c.legacyMs);
    EXPECT_EQ(ProbeWaitMs(kProbe, c.baud, 100, 50), c.waitMs);

    // The latest the serial object can signal the end of an answer, for a module that starts
    // answering 100 ms after the probe: the last byte, one poll to read it and the first poll
    // more than 100 ms later.
    const double probeMs = 80.0 * 1000 / c.baud;
    const double answerMs = 150.0 * 1000 / c.baud;
    const double latestSignal = probeMs + 100 + answerMs + 50 + 150;
    EXPECT_GT(c.waitMs, latestSignal);
}

INSTANTIATE_TEST_SUITE_P(EngineRates, ProbeWait,
                         ::testing::Values(WaitCase{300, 1200, 1200}, WaitCase{600, 600, 734},
                                           WaitCase{1200, 300, 542}, WaitCase{2400, 150, 446},
                                           WaitCase{4800, 100, 398}, WaitCase{9600, 100, 374},
                                           WaitCase{19200, 100, 362}, WaitCase{38400, 100, 356},
                                           WaitCase{57600, 100, 354}, WaitCase{115200, 100, 352}),
                         [](const auto& info) { return "Baud" + std::to_string(info.param.baud); });

TEST(ProbeWait, FollowsTheSerialObjectsGapAndPoll) {
    // A slower end-of-burst detection needs a longer wait, one for one.
    EXPECT_EQ(ProbeWaitMs(kProbe, 9600, 200, 50) - ProbeWaitMs(kProbe, 9600, 100, 50), 100);
    EXPECT_EQ(ProbeWaitMs(kProbe, 9600, 100, 100) - ProbeWaitMs(kProbe, 9600, 100, 50), 100);
}

TEST(ProbeWait, AnswerLengthFollowsTheProbe) {
    EXPECT_EQ(ExpectedAnswerBytes(kProbe), 15);
    const Bytes readOne = MakeFrame("01 03 00 00 00 01").value();
    EXPECT_EQ(ExpectedAnswerBytes(readOne), 7);
    const Bytes write = MakeFrame("01 06 00 03 00 05").value();
    EXPECT_EQ(ExpectedAnswerBytes(write), 8);
    // A count beyond what one reply can carry is held to the largest reply.
    const Bytes huge = MakeFrame("00 03 00 00 FF FF").value();
    EXPECT_EQ(ExpectedAnswerBytes(huge), 5 + 2 * 125);
}

TEST(ProbeWait, AnUnknownRateGetsTheShortestWait) {
    EXPECT_EQ(LegacyProbeWaitMs(8, 0), 100);
    EXPECT_EQ(ProbeWaitMs(kProbe, 0, 100, 50), 100);
}

}  // namespace
}  // namespace tqm::testing
