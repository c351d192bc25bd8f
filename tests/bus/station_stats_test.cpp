/*
 * Feeds hand-made outcomes, each with a turnaround in microseconds, into the per-station table and
 * checks the counters, the median and worst turnaround and the printed summary.
 */
#include <gtest/gtest.h>

#include "bus/station_stats.h"

namespace tqm::testing {
namespace {

Outcome Of(Outcome::Kind k) {
    Outcome o;
    o.kind = k;
    return o;
}

TEST(StationStats, CountsEachOutcomeAndTakesTurnaroundsOfAnswersOnly) {
    StationStatsTable t;
    using K = Outcome::Kind;
    // Outcomes whose time must not count carry 99999, so one let in by mistake would show as the
    // worst turnaround. The exception's 6000 does count, though it is not among the three answers.
    const std::pair<K, std::uint64_t> seq[] = {
        {K::Values, 5000}, {K::TimedOut, 99999}, {K::Values, 9000},     {K::CrcError, 99999},
        {K::Values, 4000}, {K::Exception, 6000}, {K::Unexpected, 99999}};
    for (const auto& [k, us] : seq)
        t.at(7).Record(Of(k), us);
    const StationStats& s = t.all().at(7);
    EXPECT_EQ(s.requests, 7);
    EXPECT_EQ(s.answers, 3);
    EXPECT_EQ(s.timeouts, 1);
    EXPECT_EQ(s.crcErrors, 1);
    EXPECT_EQ(s.exceptions, 1);
    EXPECT_EQ(s.other, 1);
    EXPECT_EQ(s.MedianTurnaroundUs(), 6000u);  // of 4, 5, 6, 9 ms: the upper middle
    EXPECT_EQ(s.WorstTurnaroundUs(), 9000u);
    EXPECT_EQ(t.Text().toStdString(),
              "station 7: 7 requests, 3 answers, 1 time-outs, 1 CRC errors, 1 exceptions, "
              "1 other; turnaround median 6.0 ms, worst 9.0 ms\n");
}

// A station that has only timed out has a row but no turnaround to sort, and both figures must
// then be 0.
TEST(StationStats, NoAnswerYetGivesNoTurnaround) {
    StationStatsTable t;
    t.at(3).Record(Of(Outcome::Kind::TimedOut), 0);
    EXPECT_EQ(t.all().at(3).MedianTurnaroundUs(), 0u);
    EXPECT_EQ(t.all().at(3).WorstTurnaroundUs(), 0u);
}

}  // namespace
}  // namespace tqm::testing
