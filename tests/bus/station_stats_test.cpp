/*
 * Feeds scripted outcomes into the per-station counters and checks both the numbers and their
 * printed text, with no line or clock behind them. The table test records straight under a station
 * number. The survey test brackets each step between Begin and End, or Begin and Drop, and echoes
 * and unasked frames that arrive inside the bracket go to the station and setting named at Begin.
 * Rows are then looked up by that pair.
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
    // The 99999 entries mark outcomes whose time must be ignored: if one were taken, the worst
    // turnaround would read 99999 instead of 9000. An exception is an answer from the module, so
    // its 6000 counts.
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
              "1 other; turnaround median 6.0 ms, worst 9.0 ms; latency seen 0.0 ms, no echo, "
              "0 unasked frames\n");
    EXPECT_EQ(s.failures(), 3) << "a time-out, a CRC error and a frame for another request";
}

TEST(StationStats, NoAnswerYetGivesNoTurnaround) {
    StationStatsTable t;
    // The station has a row after one time-out but no turnaround samples, so median and worst must
    // fall back to 0.
    t.at(3).Record(Of(Outcome::Kind::TimedOut), 0);
    EXPECT_EQ(t.all().at(3).MedianTurnaroundUs(), 0u);
    EXPECT_EQ(t.all().at(3).WorstTurnaroundUs(), 0u);
}

// The station given here may differ from the one in Begin, which lets a test offer a hold that
// belongs to someone else.
LineTiming HeldFor(std::uint8_t station, std::uint64_t heldUs) {
    LineTiming t;
    StationTiming st;
    st.station = station;
    st.heldUs = heldUs;
    t.stations.push_back(st);
    return t;
}

// A survey's health: each station at each setting its own, what came while its step was out
// counted to it, a broadcast and what came between steps to nobody.
TEST(SurveyHealth, EachStationAtEachSettingWithWhatCameDuringItsSteps) {
    const LineSettings at9600{9600, ModuleParity::None, 1, 8};
    const LineSettings at19200{19200, ModuleParity::Odd, 1, 8};
    SurveyHealth h;
    h.Begin(at9600, 0);  // the broadcast probe
    h.Echo();
    h.Unasked();
    h.End(Of(Outcome::Kind::Values), 4000, HeldFor(0, 16000));
    EXPECT_EQ(h.Find(at9600, 0), nullptr);

    h.Begin(at9600, 7);
    h.Echo();
    h.End(Of(Outcome::Kind::Values), 20000, HeldFor(7, 15000));
    h.Unasked();  // between steps: nobody's
    h.Begin(at9600, 7);
    h.Echo();
    h.Unasked();
    // This hold of 9000 is below the earlier 15000 and must not replace it. The turnaround of 0
    // goes with a CRC error, so the median stays at 20.0 ms.
    h.End(Of(Outcome::Kind::CrcError), 0, HeldFor(7, 9000));
    h.Begin(at19200, 7);
    h.End(Of(Outcome::Kind::TimedOut), 0, HeldFor(3, 16000));

    const StationStats* a = h.Find(at9600, 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->requests, 2);
    EXPECT_EQ(a->answers, 1);
    EXPECT_EQ(a->crcErrors, 1);
    EXPECT_EQ(a->echoes, 2);
    EXPECT_EQ(a->unasked, 1);
    EXPECT_EQ(a->heldUs, 15000u) << "the longest hold seen";
    EXPECT_EQ(a->Text().toStdString(),
              "station 7: 2 requests, 1 answers, 0 time-outs, 1 CRC errors, 0 exceptions, 0 "
              "other; turnaround median 20.0 ms, worst 20.0 ms; latency seen 15.0 ms, echo seen 2 "
              "times, 1 unasked frames\n");
    const StationStats* b = h.Find(at19200, 7);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->requests, 1);
    EXPECT_EQ(b->timeouts, 1);
    EXPECT_EQ(b->echoes, 0);
    EXPECT_EQ(b->heldUs, 0u) << "another station's hold is not its";
    EXPECT_EQ(h.Find(at9600, 8), nullptr);

    // A step dropped (its port lost under it): what comes after is nobody's.
    h.Begin(at9600, 7);
    // Drop closes the step without counting a request, so the total stays at 2.
    h.Drop();
    h.Echo();
    h.Unasked();
    EXPECT_EQ(h.Find(at9600, 7)->echoes, 2);
    EXPECT_EQ(h.Find(at9600, 7)->unasked, 1);
    EXPECT_EQ(h.Find(at9600, 7)->requests, 2);
}

}  // namespace
}  // namespace tqm::testing
