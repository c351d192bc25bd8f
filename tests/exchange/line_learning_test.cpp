// What the exchange core learns of its line: each station's turnaround, and the echo of an
// adapter that hears its own transmitter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/line_exchange.h"
#include "module/registers.h"
#include "tests/exchange/exchange_line.h"

namespace tqm {
namespace {

constexpr std::uint64_t kReplyWireUs = 7 * kCharUs;  // a one-register read's answer
constexpr std::uint64_t kCeilingUs = 1000000;

// Sends `q`, lets its answer begin `turnaroundUs` after the request went out; returns when the
// outcome is in.
Outcome Answered(Line& l, const Request& q, const Bytes& answer, std::uint64_t turnaroundUs) {
    const std::size_t before = l.outcomes.size();
    l.submit(q);
    while (l.written.size() <= before)
        l.to(l.ex.NextDeadlineUs());
    l.arrive(answer, l.now + kRequestWireUs + turnaroundUs);
    EXPECT_EQ(l.outcomes.size(), before + 1);
    return l.outcomes.back();
}

// Sends `q` to a station that stays silent; the time from its send to its outcome.
std::uint64_t SilentFor(Line& l, const Request& q, std::uint32_t timeoutMs = 0) {
    const std::size_t before = l.outcomes.size();
    std::uint64_t sentAt = 0;
    const int id = l.ex.Sent.connect([&](const Bytes&) { sentAt = l.now; });
    l.submit(q, timeoutMs);
    while (l.outcomes.size() == before)
        l.to(l.ex.NextDeadlineUs());
    l.ex.Sent.disconnect(id);
    EXPECT_EQ(l.outcomes.back().kind, Kind::TimedOut);
    return l.now - sentAt;
}

TEST(LineLearning, AStationNotHeardFromGetsTheCeiling) {
    Line l;
    EXPECT_EQ(SilentFor(l, ReadRequest(4, reg::kOffset)), kRequestWireUs + kCeilingUs);
    // Another station's answers say nothing of this one.
    Answered(l, ReadRequest(1, reg::kOffset), ReadReply(1, 7), 30000);
    EXPECT_EQ(SilentFor(l, ReadRequest(4, reg::kOffset)), kRequestWireUs + kCeilingUs);
}

struct LearnCase {
    const char* name;
    std::vector<std::uint64_t> turnaroundsUs;  // of the answers before the silent request
    std::uint32_t ceilingMs;
    std::uint64_t silenceFloorUs;
    std::uint64_t timeoutUs;  // what the silent request then waits after going out
};

class Learned : public ::testing::TestWithParam<LearnCase> {};

TEST_P(Learned, TheTimeOutIsTheAnswersTimeAndWhatTheStationNeedsWithinTheBounds) {
    const LearnCase& c = GetParam();
    Line l;
    l.ex.setLine(kCharUs, c.silenceFloorUs);
    l.ex.setCeiling(c.ceilingMs);
    for (const std::uint64_t t : c.turnaroundsUs)
        ASSERT_TRUE(Answered(l, ReadRequest(3, reg::kOffset), ReadReply(3, 1), t).ok());
    EXPECT_EQ(SilentFor(l, ReadRequest(3, reg::kOffset)), kRequestWireUs + c.timeoutUs);
}

// The answer's first byte is in one character after it began: a turnaround of t shows as t.
const LearnCase kLearned[] = {
    {"two_answers_are_not_enough", {30000, 30000}, 1000, 20000, kCeilingUs},
    // The 90th percentile, half again, 50 ms: 7.3 + 45 + 50 ms.
    {"steady_30ms", {30000, 30000, 30000}, 1000, 20000, kReplyWireUs + 45000 + 50000},
    // Of few answers, the slowest counts.
    {"jittered_few", {20000, 150000, 60000}, 1000, 20000, kReplyWireUs + 225000 + 50000},
    // Of sixteen, the second slowest: one outlier does not set the time.
    {"sixteen_one_outlier",
     {400000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000,
      6000},
     1000,
     20000,
     kReplyWireUs + 9000 + 50000},
    {"slow_module_held_at_the_ceiling", {700000, 700000, 700000}, 1000, 20000, kCeilingUs},
    {"lower_ceiling", {150000, 150000, 150000}, 200, 20000, 200000},
    // Never below the answer's characters and the silence that would end it.
    {"floor_binds", {0, 0, 0}, 1000, 80000, kReplyWireUs + 80000},
};

INSTANTIATE_TEST_SUITE_P(Table, Learned, ::testing::ValuesIn(kLearned),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineLearning, AStationThatMissedItsLearnedTimeGetsTheCeilingNext) {
    Line l;
    for (int i = 0; i < 3; ++i)
        Answered(l, ReadRequest(3, reg::kOffset), ReadReply(3, 1), 10000);
    EXPECT_EQ(SilentFor(l, ReadRequest(3, reg::kOffset)), kRequestWireUs + kReplyWireUs + 65000);
    EXPECT_EQ(SilentFor(l, ReadRequest(3, reg::kOffset)), kRequestWireUs + kCeilingUs);
}

TEST(LineLearning, AnExplicitTimeOutStandsWhateverWasLearned) {
    Line l;
    for (int i = 0; i < 3; ++i)
        Answered(l, ReadRequest(3, reg::kOffset), ReadReply(3, 1), 10000);
    EXPECT_EQ(SilentFor(l, ReadRequest(3, reg::kOffset), 300), kRequestWireUs + 300000);
    EXPECT_EQ(SilentFor(l, ReadRequest(3, reg::kOffset), 3000), kRequestWireUs + 3000000);
}

TEST(LineLearning, ALateAnswerWithinTheCeilingIsStillTakenAndLearned) {
    Line l;
    for (int i = 0; i < 3; ++i)
        Answered(l, ReadRequest(3, reg::kOffset), ReadReply(3, 1), 5000);
    // Its learned time is 7.3 + 7.5 + 50 ms; it missed it once, and is asked at the ceiling.
    SilentFor(l, ReadRequest(3, reg::kOffset));
    const Outcome o = Answered(l, ReadRequest(3, reg::kOffset), ReadReply(3, 2), 400000);
    EXPECT_TRUE(o.ok());
    const LineTiming t = l.ex.timing();
    ASSERT_EQ(t.stations.size(), 1u);
    EXPECT_EQ(t.stations[0].worstTurnaroundUs, 400000u);
}

TEST(LineLearning, WhatWasLearnedIsShownPerStation) {
    Line l;
    for (const std::uint64_t t : {20000, 40000, 30000})
        Answered(l, ReadRequest(3, reg::kOffset), ReadReply(3, 1), t);
    // Station 17 behind a latency timer: its answer comes in one lump 16 ms late.
    l.submit(ReadRequest(17, reg::kOffset));
    while (l.written.size() < 4)
        l.to(l.ex.NextDeadlineUs());
    l.arriveAtOnce(ReadReply(17, 5), l.now + kRequestWireUs + 5000 + 16000);
    ASSERT_EQ(l.outcomes.back().kind, Kind::Values);
    const LineTiming t = l.ex.timing();
    EXPECT_EQ(t.ceilingUs, kCeilingUs);
    ASSERT_EQ(t.stations.size(), 2u);
    EXPECT_EQ(t.stations[0].station, 3);
    EXPECT_EQ(t.stations[0].answers, 3u);
    EXPECT_EQ(t.stations[0].medianTurnaroundUs, 30000u);
    EXPECT_EQ(t.stations[0].worstTurnaroundUs, 40000u);
    EXPECT_EQ(t.stations[0].heldUs, 0u);
    EXPECT_EQ(t.stations[0].timeoutUs, kReplyWireUs + 60000 + 50000);
    EXPECT_EQ(t.stations[1].station, 17);
    EXPECT_EQ(t.stations[1].heldUs, 6 * kCharUs) << "seven bytes at one instant";
    EXPECT_EQ(t.stations[1].worstTurnaroundUs, 5000u + 16000u - kCharUs);
    EXPECT_EQ(t.stations[1].timeoutUs, kCeilingUs) << "one answer is not enough to go by";
}

TEST(LineQuiet, ARequestWaitsForAQuietLineAtMostItsOwnTimeOut) {
    for (const std::uint32_t timeoutMs : {0u, 300u}) {
        Line l;
        // Another talker keeps the line busy: a byte every 2 ms, never 3.5 characters of quiet.
        l.arrive({0x55}, 0);
        l.submit(ReadRequest(3, reg::kOffset), timeoutMs);
        const std::uint64_t waitUs = timeoutMs == 0 ? kCeilingUs : timeoutMs * 1000u;
        for (std::uint64_t t = 2000; l.outcomes.empty() && t < 5000000; t += 2000)
            l.arriveAtOnce({0x55}, t);
        ASSERT_EQ(l.outcomes.size(), 1u);
        EXPECT_EQ(l.outcomes[0].kind, Kind::TimedOut);
        EXPECT_TRUE(l.written.empty()) << "nothing goes out on a busy line";
        // From when the line would have been quiet after the byte before the request.
        EXPECT_LE(l.now, kCharUs + 3647 + waitUs + 2000) << timeoutMs;
        EXPECT_GE(l.now, kCharUs + 3647 + waitUs) << timeoutMs;
    }
}

// --- Echo ---

enum class Arrives { LineSpeed, Lump };

struct EchoCase {
    const char* name;
    EchoMode mode;
    bool readFirst;  // a read of the same station goes first (its echo and answer as below)
    bool echo;       // the adapter returns the request
    Arrives how;     // at line speed as it leaves, or in a lump 16 ms after its first byte
    bool moduleAnswers;
    Kind outcome;  // of the write
    LineTiming::Echo seen;
};

class EchoOnTheLine : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoOnTheLine, AnEchoIsDroppedAndNeverTakenForTheReply) {
    const EchoCase& c = GetParam();
    Line l;
    l.ex.setEchoMode(c.mode);
    std::vector<Bytes> dropped;
    l.ex.EchoDropped.connect([&](const Bytes& b) { dropped.push_back(b); });
    const auto exchange = [&](const Request& q, const Bytes& answer) {
        const std::size_t before = l.outcomes.size();
        l.submit(q);
        while (l.written.size() <= before)
            l.to(l.ex.NextDeadlineUs());
        const std::uint64_t sentAt = l.now;
        const Bytes sent = l.written.back();
        std::uint64_t answerAt = sentAt + kRequestWireUs + 20000;
        if (c.echo && c.how == Arrives::LineSpeed) {
            l.arrive(sent, sentAt);
        } else if (c.echo) {
            // Latency: the echo's bytes held from its first one's arrival; the answer too.
            l.arriveAtOnce(sent, sentAt + kCharUs + 16000);
            answerAt += 16000 - 7 * kCharUs;
        }
        if (c.moduleAnswers) {
            if (c.how == Arrives::Lump)
                l.arriveAtOnce(answer, answerAt + kCharUs + 16000);
            else
                l.arrive(answer, answerAt);
        }
        while (l.outcomes.size() == before)
            l.to(l.ex.NextDeadlineUs());
        return l.outcomes.back();
    };
    if (c.readFirst) {
        const Outcome r = exchange(ReadRequest(5, reg::kOffset), ReadReply(5, 9));
        EXPECT_EQ(r.kind, c.moduleAnswers ? Kind::Values : Kind::TimedOut) << c.name;
    }
    const Request w = WriteRequest(5, reg::kInterval, 60);
    const Outcome o = exchange(w, Frame(w));
    EXPECT_EQ(o.kind, c.outcome) << c.name;
    if (o.ok()) {
        EXPECT_EQ(o.value, 60);
        EXPECT_EQ(o.frame, Frame(w));
    }
    EXPECT_EQ(l.ex.timing().echo, c.seen) << c.name;
    for (const Bytes& d : dropped)
        EXPECT_TRUE(d == Frame(w) || d == Frame(ReadRequest(5, reg::kOffset))) << c.name;
}

using E = LineTiming::Echo;
const EchoCase kEchoes[] = {
    // An echo while the write goes out is an echo: alone, it is no reply.
    {"auto_echo_silent", EchoMode::Auto, false, true, Arrives::LineSpeed, false, Kind::TimedOut,
     E::Seen},
    {"auto_echo_answered", EchoMode::Auto, false, true, Arrives::LineSpeed, true, Kind::Values,
     E::Seen},
    // Held by a latency timer the echo comes after the write: a read first tells.
    {"auto_lump_read_first_silent", EchoMode::Auto, true, true, Arrives::Lump, false,
     Kind::TimedOut, E::Seen},
    {"auto_lump_read_first_answered", EchoMode::Auto, true, true, Arrives::Lump, true, Kind::Values,
     E::Seen},
    {"on_lump_silent", EchoMode::On, false, true, Arrives::Lump, false, Kind::TimedOut, E::Seen},
    {"on_lump_answered", EchoMode::On, false, true, Arrives::Lump, true, Kind::Values, E::Seen},
    // No echo: the write's copy is its answer, and a read's answer says the adapter echoes none.
    {"auto_no_echo", EchoMode::Auto, false, false, Arrives::LineSpeed, true, Kind::Values,
     E::Unknown},
    {"auto_no_echo_read_first", EchoMode::Auto, true, false, Arrives::Lump, true, Kind::Values,
     E::NotSeen},
    {"off_no_echo", EchoMode::Off, true, false, Arrives::LineSpeed, true, Kind::Values, E::Unknown},
    {"off_echo_while_sending", EchoMode::Off, false, true, Arrives::LineSpeed, true, Kind::Values,
     E::Unknown},
    // Forced on where nothing echoes: the answer is taken for the echo.
    {"on_without_echo", EchoMode::On, false, false, Arrives::LineSpeed, true, Kind::TimedOut,
     E::Seen},
};

INSTANTIATE_TEST_SUITE_P(Table, EchoOnTheLine, ::testing::ValuesIn(kEchoes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineEcho, ABrokenEchoIsTheLinesBytesAfterAll) {
    Line l;
    const Request q = ReadRequest(2, reg::kOffset);
    l.submit(q);
    // The answer's first two bytes are the request's too: held, then given back at the third.
    l.arrive(ReadReply(2, 0x1234), l.now + kRequestWireUs + 3000);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::Values);
    EXPECT_EQ(l.outcomes[0].value, 0x1234);
    EXPECT_EQ(l.ex.timing().echo, LineTiming::Echo::NotSeen);
    EXPECT_EQ(l.ex.timing().echoesDropped, 0u);
}

}  // namespace
}  // namespace tqm

namespace tqm {
namespace {

// --- An auto-sent frame of the answer's own shape ---

struct LookalikeCase {
    std::uint64_t turnaroundUs;
    std::uint64_t autoAfterUs;  // the module's own frame, this long after the request went out
    bool lump;                  // both handed over together by a latency timer
};

class LookalikeBeforeTheAnswer : public ::testing::TestWithParam<LookalikeCase> {};

TEST_P(LookalikeBeforeTheAnswer, TheLaterFrameIsTheAnswer) {
    const LookalikeCase& c = GetParam();
    Line l;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            Answered(l, ReadRequest(7, reg::kRandomId), ReadReply(7, 9320), c.turnaroundUs).ok());
    // Station 7 sends frames by itself: one is heard between requests.
    l.arrive(ReadReply(7, 253), l.now + 200000);
    l.to(l.now + 100000);
    ASSERT_EQ(l.samples.size(), 1u);

    l.submit(ReadRequest(7, reg::kRandomId));
    const std::uint64_t sentEnd = l.now + kRequestWireUs;
    const Bytes own = ReadReply(7, 254);
    const Bytes answer = ReadReply(7, 9320);
    const std::uint64_t ownAt = sentEnd + c.autoAfterUs;
    // The module answers at its turnaround, or straight after its own frame.
    const std::uint64_t answerAt = std::max(sentEnd + c.turnaroundUs, ownAt + own.size() * kCharUs);
    if (c.lump) {
        l.arriveAtOnce(Join(own, answer), answerAt + answer.size() * kCharUs + 16000);
    } else {
        l.arrive(own, ownAt);
        l.arrive(answer, answerAt);
    }
    l.to(l.now + 1500000);
    ASSERT_EQ(l.outcomes.size(), 4u);
    EXPECT_EQ(l.outcomes.back().kind, Kind::Values);
    EXPECT_EQ(l.outcomes.back().value, 9320);
    ASSERT_EQ(l.samples.size(), 2u);
    EXPECT_EQ(l.samples.back().temperature, 254);
}

std::vector<LookalikeCase> Lookalikes() {
    std::vector<LookalikeCase> v;
    for (const std::uint64_t t : {5000, 30000, 150000})
        for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{1000}, t / 2, t})
            for (const bool lump : {false, true})
                v.push_back({t, at, lump});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Phases, LookalikeBeforeTheAnswer, ::testing::ValuesIn(Lookalikes()),
                         [](const auto& info) {
                             return "turnaround" + std::to_string(info.param.turnaroundUs) +
                                    "_own" + std::to_string(info.param.autoAfterUs) +
                                    (info.param.lump ? "_lump" : "");
                         });

TEST(LookalikeAnswer, AloneItIsTakenOnceNoSecondFrameCanFollow) {
    Line l;
    for (int i = 0; i < 3; ++i)
        Answered(l, ReadRequest(7, reg::kRandomId), ReadReply(7, 9320), 30000);
    l.arrive(ReadReply(7, 253), l.now + 200000);
    l.to(l.now + 100000);
    std::uint64_t doneAt = 0;
    l.ex.Finished.connect([&](const Request&, const Outcome&) { doneAt = l.now; });
    l.submit(ReadRequest(7, reg::kRandomId));
    const std::uint64_t answerEnd = l.now + kRequestWireUs + 30000 + 7 * kCharUs;
    l.arrive(ReadReply(7, 9321), l.now + kRequestWireUs + 30000);
    EXPECT_EQ(l.outcomes.size(), 3u) << "held for a second frame";
    l.to(l.now + 1000000);
    ASSERT_EQ(l.outcomes.size(), 4u);
    EXPECT_EQ(l.outcomes.back().value, 9321);
    // Held for the station's worst turnaround and 3.5 characters, not for its time-out.
    EXPECT_EQ(doneAt, answerEnd + 30000 + 3647);
    EXPECT_EQ(l.ex.timing().stations[0].answers, 4u);
}

}  // namespace
}  // namespace tqm
