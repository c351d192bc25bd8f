// The exchange core on its own: bytes handed in at chosen microseconds, the writes noted.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "exchange/line_exchange.h"
#include "module/registers.h"
#include "tests/exchange/exchange_line.h"

namespace tqm {
namespace {

TEST(LineExchange, AReplyIsCompleteAtItsExpectedLength) {
    Line l;
    l.submit(ReadRequest(1, reg::kOffset));
    ASSERT_EQ(l.written.size(), 1u) << "an idle line sends at once";
    const std::uint64_t start = kRequestWireUs + 3000;
    l.arrive(ReadReply(1, 0xFFFC), start);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::Values);
    EXPECT_EQ(l.outcomes[0].value, 0xFFFC);
    EXPECT_EQ(l.now, start + 7 * kCharUs) << "no silence is waited for";
    EXPECT_EQ(l.roles(), std::vector<Role>{Role::Reply});
}

// A module that sends its temperature by itself (25.3 °C) at moments around an exchange of a
// write with its echo and of a read of the offset (-0.4): the outcome is always the module's
// answer, and every auto-sent frame becomes a sample.
struct AutoSendCase {
    const char* name;
    bool protocol2;
    bool write;
    // When the auto-sent frame begins, against the request's send (0) and the end of its wire
    // time; the reply begins 3 ms after the request has gone out.
    std::int64_t autoAtUs;
};

class AutoSentAround : public ::testing::TestWithParam<AutoSendCase> {};

TEST_P(AutoSentAround, NeverTakenForTheReply) {
    const AutoSendCase& c = GetParam();
    Line l;
    const Bytes autoFrame = c.protocol2 ? FiveRegisters(1, 253) : ReadReply(1, 253);
    const Request q = c.write ? WriteRequest(1, reg::kInterval, 60) : ReadRequest(1, reg::kOffset);
    const Bytes answer = c.write ? Frame(q) : ReadReply(1, 0xFFFC);
    const std::uint64_t base = 50000;
    l.to(base + (c.autoAtUs < 0 ? c.autoAtUs : 0));
    if (c.autoAtUs < 0)
        l.arrive(autoFrame, base + c.autoAtUs);
    l.to(base);
    std::uint64_t sendInstant = 0;
    l.ex.Sent.connect([&](const Bytes&) { sendInstant = l.now; });
    l.submit(q);
    // A request waits for a quiet line: its send may be later than `base`.
    while (l.written.empty())
        l.to(l.ex.NextDeadlineUs());
    ASSERT_EQ(l.written.size(), 1u) << c.name;
    const std::uint64_t sentAt = sendInstant;
    const std::uint64_t replyAt = sentAt + kRequestWireUs + 3000;
    if (c.autoAtUs >= 0 && sentAt + c.autoAtUs < replyAt) {
        // Full duplex: the module's own frame and then its answer, back to back if need be.
        const std::uint64_t autoAt = sentAt + std::uint64_t(c.autoAtUs);
        l.arrive(autoFrame, autoAt);
        l.arrive(answer, std::max(replyAt, autoAt + autoFrame.size() * kCharUs));
    } else {
        l.arrive(answer, replyAt);
        if (c.autoAtUs >= 0)
            l.arrive(autoFrame, std::max(sentAt + std::uint64_t(c.autoAtUs),
                                         replyAt + answer.size() * kCharUs));
    }
    l.to(l.now + 100000);
    ASSERT_EQ(l.outcomes.size(), 1u) << c.name;
    EXPECT_EQ(l.outcomes[0].kind, Kind::Values) << c.name;
    EXPECT_EQ(l.outcomes[0].value, c.write ? 60 : 0xFFFC) << c.name;
    ASSERT_EQ(l.samples.size(), 1u) << c.name;
    EXPECT_EQ(l.samples[0].temperature, 253) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AutoSentAround,
    ::testing::Values(
        AutoSendCase{"p1 read: ends just before the request", false, false, -8000},
        AutoSendCase{"p1 read: still arriving when the request is due", false, false, -3000},
        AutoSendCase{"p1 read: begins while the request goes out", false, false, 2000},
        AutoSendCase{"p1 read: after the reply", false, false, 30000},
        AutoSendCase{"p2 read: still arriving when the request is due", true, false, -5000},
        AutoSendCase{"p2 read: begins while the request goes out", true, false, 1000},
        AutoSendCase{"p2 read: glued in front of the reply", true, false, 9000},
        AutoSendCase{"p2 read: after the reply", true, false, 20000},
        AutoSendCase{"p1 write: begins while the request goes out", false, true, 4000},
        AutoSendCase{"p1 write: glued in front of the echo", false, true, 8500},
        AutoSendCase{"p2 write: glued in front of the echo", true, true, 9000},
        AutoSendCase{"p1 write: after the echo", false, true, 25000}),
    [](const ::testing::TestParamInfo<AutoSendCase>& i) {
        return "case" + std::to_string(i.index);
    });

TEST(LineExchange, ARequestWaitsForAQuietLine) {
    Line l;
    l.arrive(ReadReply(1, 253), 0);  // ends at 7 characters
    l.ex.Received({0x01}, l.now);    // and a byte of something more
    l.submit(ReadRequest(1, reg::kOffset));
    EXPECT_TRUE(l.written.empty()) << "bytes are still coming";
    l.to(l.now + 20000 - 1);
    EXPECT_TRUE(l.written.empty());
    l.to(l.now + 1);  // the stray byte ends at the silence floor; the line has been quiet since
    EXPECT_EQ(l.written.size(), 1u);
}

TEST(LineExchange, AFailureIsSaidAsTheFailureItIs) {
    struct Case {
        const char* name;
        Bytes reply;  // arriving 3 ms after the request went out; empty: nothing
        Kind kind;
        std::uint8_t exception;
    };
    Bytes badCrc = ReadReply(1, 42);
    badCrc.back() ^= 0xFF;
    const std::vector<Case> cases = {
        {"nothing", {}, Kind::TimedOut, 0},
        {"bad CRC", badCrc, Kind::CrcError, 0},
        {"cut short", Bytes{0x01, 0x03, 0x02}, Kind::CrcError, 0},
        {"exception", WithCrc({0x01, 0x83, 0x02}), Kind::Exception, 0x02},
        {"another station", Frame(WriteRequest(2, reg::kOffset, 3)), Kind::Unexpected, 0},
        {"another station's auto-send", ReadReply(2, 42), Kind::Unexpected, 0},
        {"two registers", WithCrc({0x01, 0x03, 0x04, 0, 1, 0, 2}), Kind::Unexpected, 0},
    };
    for (const Case& c : cases) {
        Line l;
        l.submit(ReadRequest(1, reg::kOffset), 500);
        if (!c.reply.empty())
            l.arrive(c.reply, kRequestWireUs + 3000);
        l.to(kRequestWireUs + 499999);
        if (c.kind == Kind::TimedOut || c.kind == Kind::Unexpected) {
            EXPECT_TRUE(l.outcomes.empty()) << c.name << ": waits its time-out";
        }
        l.to(kRequestWireUs + 600000);
        ASSERT_EQ(l.outcomes.size(), 1u) << c.name;
        EXPECT_EQ(l.outcomes[0].kind, c.kind) << c.name;
        EXPECT_EQ(l.outcomes[0].exception, c.exception) << c.name;
        EXPECT_EQ(l.frames.size(), c.reply.empty() ? 0u : 1u) << c.name << ": shown";
    }
}

TEST(LineExchange, GapsInsideTheAnswerWaitForItsRest) {
    // A converter that hands the reply over in pieces far apart: 300 ms between its halves.
    Line l;
    l.submit(ReadRequest(1, reg::kOffset));
    const Bytes reply = ReadReply(1, 0xFFFC);
    l.arrive(Bytes(reply.begin(), reply.begin() + 3), kRequestWireUs + 2000);
    l.arrive(Bytes(reply.begin() + 3, reply.end()), l.now + 300000);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::Values);
    EXPECT_EQ(l.outcomes[0].value, 0xFFFC);
    EXPECT_EQ(l.roles(), std::vector<Role>{Role::Reply});
}

TEST(LineExchange, APartOfAnAnswerEndsAtTheTimeOut) {
    Line l;
    l.submit(ReadRequest(1, reg::kOffset), 400);
    l.arrive({0x01, 0x03, 0x02}, kRequestWireUs + 2000);
    l.to(kRequestWireUs + 399000);
    EXPECT_TRUE(l.outcomes.empty());
    l.to(kRequestWireUs + 400000);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::CrcError);
    // The rest, coming after the time-out, is nobody's answer.
    l.arrive({0xFF, 0xFC, 0x00, 0x00}, l.now + 1000);
    l.to(l.now + 100000);
    EXPECT_EQ(l.roles(), (std::vector<Role>{Role::Failed, Role::Unasked}));
}

// When the answer began, as it was read: a reply handed over in one lump (a latency timer)
// began at the lump, not its characters' time before the last byte; bytes that failed began
// at their first after the request; nothing began for a time-out, and the next request clears it.
TEST(LineExchange, TheAnswerBeganWhenItsFirstByteWasRead) {
    Line l;
    l.submit(ReadRequest(1, reg::kTemperature, 5), 100);
    const std::uint64_t lumpUs = kRequestWireUs + 5000 + 16000;
    l.arriveAtOnce(FiveRegisters(1, 253), lumpUs);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::Values);
    EXPECT_EQ(l.ex.answerBeganUs(), std::optional<std::uint64_t>(lumpUs));

    l.submit(ReadRequest(1, reg::kOffset), 100);
    EXPECT_EQ(l.ex.answerBeganUs(), std::optional<std::uint64_t>(lumpUs)) << "until it goes out";
    l.to(l.now + 4 * kCharUs);  // the 3.5 characters of quiet
    ASSERT_EQ(l.written.size(), 2u);
    EXPECT_EQ(l.ex.answerBeganUs(), std::nullopt) << "the next request has gone out";
    const std::uint64_t sent = l.now;
    l.arrive({0x01, 0x03, 0x02, 0x55, 0xAA, 0x00, 0x00}, sent + kRequestWireUs + 3000);
    l.to(l.now + 30000);
    ASSERT_EQ(l.outcomes.size(), 2u);
    EXPECT_EQ(l.outcomes[1].kind, Kind::CrcError);
    EXPECT_EQ(l.ex.answerBeganUs(),
              std::optional<std::uint64_t>(sent + kRequestWireUs + 3000 + kCharUs));

    l.submit(ReadRequest(1, reg::kOffset), 50);
    l.to(l.now + 100000);
    ASSERT_EQ(l.outcomes.size(), 3u);
    EXPECT_EQ(l.outcomes[2].kind, Kind::TimedOut);
    EXPECT_EQ(l.ex.answerBeganUs(), std::nullopt);
}

TEST(LineExchange, TheReplyAfterAnotherStationsFrameStillCounts) {
    Line l;
    l.submit(ReadRequest(1, reg::kOffset));
    l.arrive(Frame(WriteRequest(2, reg::kOffset, 3)), kRequestWireUs + 1000);
    l.arrive(ReadReply(1, 7), kRequestWireUs + 30000);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].value, 7);
    EXPECT_EQ(l.roles(), (std::vector<Role>{Role::Unasked, Role::Reply}));
}

TEST(LineExchange, NoiseGluedBeforeTheReplyIsCutOff) {
    Line l;
    l.submit(ReadRequest(1, reg::kOffset));
    l.arrive(Join({0xFF, 0x00, 0x55}, ReadReply(1, 7)), kRequestWireUs + 1000);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].value, 7);
    EXPECT_EQ(l.roles(), (std::vector<Role>{Role::Failed, Role::Reply}));
}

// Bytes that began while the request was still going out (another transmitter, noise) and
// go on after it: what came after the request is looked at all the same.
TEST(LineExchange, BytesThatBeganDuringTheRequestDoNotHideWhatCameAfterIt) {
    struct Case {
        const char* name;
        Bytes
            after;  // straight behind three bytes of noise that began 2 ms before the request's end
        Kind kind;
        std::uint16_t value;
    };
    Bytes garbled = ReadReply(1, 7);
    garbled[3] ^= 0x10;
    const std::vector<Case> cases = {
        {"the reply glued behind", ReadReply(1, 7), Kind::Values, 7},
        {"a garbled reply glued behind", garbled, Kind::CrcError, 0},
    };
    for (const Case& c : cases) {
        Line l;
        l.submit(ReadRequest(1, reg::kOffset), 500);
        l.arrive(Join({0xFF, 0x00, 0x55}, c.after), kRequestWireUs - 2000);
        // Not the time-out: the answer, or the silence that ends bytes making no frame.
        l.to(l.now + 20000);
        ASSERT_EQ(l.outcomes.size(), 1u) << c.name;
        EXPECT_EQ(l.outcomes[0].kind, c.kind) << c.name;
        EXPECT_EQ(l.outcomes[0].value, c.value) << c.name;
    }
}

TEST(LineExchange, ALateAnswerToAnEarlierRequestIsNotCreditedToTheNext) {
    Line l;
    l.submit(ReadRequest(1, reg::kOffset), 100);
    l.submit(ReadRequest(1, reg::kUpdateTime), 100);
    l.to(kRequestWireUs + 100000);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::TimedOut);
    l.to(l.now + 2000);
    ASSERT_EQ(l.written.size(), 2u) << "the second request went out after the quiet";
    // The first request's answer comes now, inside the second's time on the wire.
    l.arrive(ReadReply(1, 0xFFFC), l.now);
    l.to(l.now + 200000);
    ASSERT_EQ(l.outcomes.size(), 2u);
    EXPECT_NE(l.outcomes[1].kind, Kind::Values) << "0xFFFC is the offset, not the update time";
}

TEST(LineExchange, OneRequestOnTheLineAtATime) {
    Line l;
    for (std::uint16_t r : {reg::kOffset, reg::kUpdateTime, reg::kInterval})
        l.submit(ReadRequest(1, r));
    ASSERT_EQ(l.written.size(), 1u);
    for (std::uint16_t v = 1; v <= 3; ++v) {
        ASSERT_EQ(l.written.size(), v);
        l.arrive(ReadReply(1, v), l.now + kRequestWireUs + 2000);
        l.to(l.now + l.ex.quietUs());
    }
    ASSERT_EQ(l.outcomes.size(), 3u);
    for (std::uint16_t v = 1; v <= 3; ++v)
        EXPECT_EQ(l.outcomes[v - 1].value, v);
}

TEST(LineExchange, AFailedWriteEndsItsRequestAndTheNextGoes) {
    Line l;
    l.writeWorks = false;
    int failed = 0;
    l.ex.SendFailed.connect([&failed](const Bytes&) { ++failed; });
    l.submit(ReadRequest(1, reg::kOffset));
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::WriteFailed);
    EXPECT_EQ(failed, 1);
    l.writeWorks = true;
    l.submit(ReadRequest(1, reg::kOffset));
    EXPECT_EQ(l.written.size(), 2u);
}

TEST(LineExchange, ResetEndsEveryRequestOnce) {
    Line l;
    l.submit(ReadRequest(1, reg::kOffset));
    l.submit(ReadRequest(1, reg::kInterval));
    l.ex.Received({0x01, 0x03}, kRequestWireUs + 1000);
    l.ex.Reset(Kind::PortLost);
    ASSERT_EQ(l.outcomes.size(), 2u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::PortLost);
    EXPECT_EQ(l.outcomes[1].kind, Kind::PortLost);
    EXPECT_TRUE(l.ex.idle());
    l.to(l.now + 1000000);
    EXPECT_EQ(l.outcomes.size(), 2u);
    EXPECT_TRUE(l.frames.empty()) << "what was received is dropped";
}

TEST(LineExchange, BytesHandedInFromInsideAHandlerStayInOrder) {
    Line l;
    // The first outcome's handler runs a modal box, during which the next bytes are read.
    bool nested = false;
    l.ex.Submit(
        ReadRequest(1, reg::kOffset),
        [&](const Outcome& o) {
            l.outcomes.push_back(o);
            if (!nested) {
                nested = true;
                l.ex.Received(ReadReply(1, 253), l.now);
            }
        },
        0);
    l.arriveAtOnce(ReadReply(1, 5), kRequestWireUs + 2000);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].value, 5);
    ASSERT_EQ(l.samples.size(), 1u) << "the bytes read inside the handler are taken after";
    EXPECT_EQ(l.samples[0].temperature, 253);
}

TEST(LineExchange, ARequestQueuedByAHandlerWaitsForTheBytesHandedInBesideIt) {
    Line l;
    // The first request times out; its handler reads what the port held (a port opened anew)
    // and queues the next request: that request waits for those bytes to end as a burst.
    const Bytes held = {0xFF, 0x00, 0x5A};
    l.ex.Submit(
        ReadRequest(1, reg::kOffset),
        [&](const Outcome& o) {
            l.outcomes.push_back(o);
            l.ex.Received(held, l.now);
            l.submit(ReadRequest(1, reg::kUpdateTime));
        },
        0, 100);
    const std::uint64_t timedOut = kRequestWireUs + 100000;
    l.to(timedOut);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::TimedOut);
    EXPECT_EQ(l.written.size(), 1u) << "the held bytes are still a burst";
    l.to(timedOut + 20000);
    ASSERT_EQ(l.frames.size(), 1u);
    EXPECT_EQ(l.frames[0], std::make_pair(held, Role::Unasked));
    EXPECT_EQ(l.written.size(), 2u);
}

TEST(LineExchange, ABroadcastIsAnsweredFromTheModulesOwnAddress) {
    Line l;
    l.submit(ReadRequest(0, reg::kTemperature, 5));
    l.arrive(FiveRegisters(7, 253), kRequestWireUs + 2000);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::Values);
    EXPECT_EQ(l.outcomes[0].station, 7);
    EXPECT_EQ(l.outcomes[0].values.size(), 5u);
    EXPECT_TRUE(l.samples.empty()) << "the probe's answer is no auto-sent frame";
}

TEST(LineExchange, ALineThatNeverStopsTalkingEndsAtTheLongestFrame) {
    Line l;
    l.submit(ReadRequest(1, reg::kOffset));
    l.arriveAtOnce(Bytes(600, 0x55), kRequestWireUs + 2000);
    ASSERT_EQ(l.frames.size(), 2u);
    EXPECT_EQ(l.frames[0].first.size(), LineExchange::kMaxFrame);
    ASSERT_EQ(l.outcomes.size(), 1u);
    EXPECT_EQ(l.outcomes[0].kind, Kind::CrcError);
}

// A line that keeps talking held a request for ever: queued, it waited for a quiet that never
// came; on the line, bytes that kept coming kept its answer open. GiveUpAt ends it whatever the
// line does.
TEST(LineExchange, GiveUpAtEndsARequestTheLineHolds) {
    struct Case {
        const char* name;
        bool sentFirst;  // the request goes out before the talking starts
        Kind kind;
        std::size_t written;
    };
    const Case cases[] = {
        {"Queued", false, Kind::TimedOut, 0},
        {"OnTheLine", true, Kind::CrcError, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line l;
        if (c.sentFirst)
            l.submit(ReadRequest(1, reg::kOffset), 5000);
        // A byte every 10 ms: never the 20 ms of silence that ends a burst, never quiet.
        const std::uint64_t start = kRequestWireUs + 1000;
        for (int i = 0; i < 5; ++i)
            l.arriveAtOnce({0x55}, start + std::uint64_t(i) * 10000);
        if (!c.sentFirst)
            l.submit(ReadRequest(1, reg::kOffset), 5000);
        constexpr std::uint64_t id = 1;  // the line's first request
        const std::uint64_t giveUpAt = start + 100000;
        ASSERT_TRUE(l.ex.GiveUpAt(id, giveUpAt + 50000));
        ASSERT_TRUE(l.ex.GiveUpAt(id, giveUpAt));  // the earlier limit stands
        EXPECT_TRUE(l.ex.GiveUpAt(id, giveUpAt + 90000));
        for (int i = 5; i < 30; ++i)
            l.arriveAtOnce({0x55}, start + std::uint64_t(i) * 10000);
        ASSERT_EQ(l.outcomes.size(), 1u);
        EXPECT_EQ(l.outcomes[0].kind, c.kind);
        EXPECT_EQ(l.written.size(), c.written);
        EXPECT_TRUE(l.ex.idle());
        EXPECT_FALSE(l.ex.GiveUpAt(id, giveUpAt));
        if (c.sentFirst) {
            // What had come by then was shown as the failed answer it was.
            ASSERT_FALSE(l.frames.empty());
            EXPECT_EQ(l.frames[0], std::make_pair(Bytes(10, 0x55), Role::Failed));
        }
    }
}

}  // namespace
}  // namespace tqm
