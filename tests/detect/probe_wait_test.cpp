#include <gtest/gtest.h>

#include <algorithm>

#include "detect/probe_wait.h"
#include "rtu/frame_helpers.h"

namespace tqm::testing {
namespace {

const Bytes kProbe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

struct WaitCase {
    std::int32_t baud;
    int legacyMs;  // 4.5 probe times, half to even, at least 100
    int firstMs;   // the first deadline the engine arms
    int capMs;     // how long it then waits at most for the end of an answer
};

// The figures are worked out by hand. First deadline: the probe (8 bytes), the 3.5 characters
// of silence that end it (at least 1.75 ms) and the answer's first byte at 10 bits a
// character, rounded up, plus the 150 ms turnaround allowance, or the old wait where that is
// longer. Cap: the 15-byte
// answer rounded up, plus 100 ms gap, two 50 ms polls and 50 ms margin.
class ProbeWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ProbeWait, FirstDeadlineHearsTheAllowedTurnaroundAndCapCoversTheAnswer) {
    const WaitCase c = GetParam();
    EXPECT_EQ(LegacyProbeWaitMs(static_cast<int>(kProbe.size()), c.baud), c.legacyMs);
    EXPECT_EQ(FirstDeadlineMs(kProbe, c.baud), c.firstMs);
    EXPECT_EQ(AnswerCapMs(kProbe, c.baud, 100, 50), c.capMs);
    EXPECT_GE(c.firstMs, c.legacyMs);

    // A module turning round in kTurnaroundAllowanceMs has its first byte in by the deadline.
    const double firstByteMs =
        90.0 * 1000 / c.baud + std::max(35.0 * 1000 / c.baud, 1.75) + kTurnaroundAllowanceMs;
    EXPECT_GE(c.firstMs, firstByteMs);
    // Once the first byte is in, the rest of the answer and its end-of-burst signal (a poll
    // to read the last byte, the first poll more than 100 ms later) come within the cap.
    const double restMs = 140.0 * 1000 / c.baud + 50 + 150;
    EXPECT_GT(c.capMs, restMs);
}

INSTANTIATE_TEST_SUITE_P(
    EngineRates, ProbeWait,
    ::testing::Values(WaitCase{300, 1200, 1200, 750}, WaitCase{600, 600, 600, 500},
                      WaitCase{1200, 300, 300, 375}, WaitCase{2400, 150, 203, 313},
                      WaitCase{4800, 100, 177, 282}, WaitCase{9600, 100, 164, 266},
                      WaitCase{19200, 100, 157, 258}, WaitCase{38400, 100, 155, 254},
                      WaitCase{57600, 100, 154, 253}, WaitCase{115200, 100, 153, 252}),
    [](const auto& info) { return "Baud" + std::to_string(info.param.baud); });

TEST(ProbeWait, ASilentPortCostsAtMost3400msAndSixteen55s) {
    // Ten probes at their first deadlines, eleven 10 ms steps (56000 is refused at once).
    int port = 11 * 10;
    for (std::int32_t b : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        port += FirstDeadlineMs(kProbe, b);
    EXPECT_EQ(port, 3373);
    EXPECT_LE(port, 3400);
    EXPECT_LE(300 + 16 * port, 55000);
}

TEST(ProbeWait, CapFollowsTheSerialObjectsGapAndPoll) {
    // A slower end-of-burst detection needs a longer cap, one for one.
    EXPECT_EQ(AnswerCapMs(kProbe, 9600, 200, 50) - AnswerCapMs(kProbe, 9600, 100, 50), 100);
    EXPECT_EQ(AnswerCapMs(kProbe, 9600, 100, 100) - AnswerCapMs(kProbe, 9600, 100, 50), 100);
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
    EXPECT_EQ(FirstDeadlineMs(kProbe, 0), 100);
    EXPECT_EQ(AnswerCapMs(kProbe, 0, 100, 50), 250);
}

}  // namespace
}  // namespace tqm::testing
