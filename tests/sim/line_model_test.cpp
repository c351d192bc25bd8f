/*
 * Checks the timing of the simulated serial line from the bottom up: the time characters take, how
 * an adapter's latency timer batches received bytes, the jitter added to a module's turnaround,
 * and then all of it together on simulated ports. The first parts call the model directly with
 * microsecond figures. The last part runs a module model behind an adapter on virtual time, where
 * writes and reads go through the port calls and a byte's arrival is known to the millisecond.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "module/line_settings.h"
#include "rtu/char_time.h"
#include "sim/model/line_model.h"
#include "support/simulated_ports.h"
#include "support/virtual_time.h"
#include "tests/sim/frame_text.h"

namespace tqm::testing {
namespace {

constexpr int kPort = 2;

// --- One character's time ---

TEST(CharTime, RoundsUpAndCountsEveryBitOfTheFrame) {
    struct Case {
        std::uint64_t chars;
        int bits;
        std::int64_t baud;
        std::uint64_t us;
    };
    // Eight characters of 10 bits at 9600 baud take 8333.3 us and give 8334: the rounding is done
    // once on the total, not per character, which would give 8 x 1042 = 8336.
    const Case cases[] = {
        {1, 10, 9600, 1042},  {8, 10, 9600, 8334},  {1, 11, 9600, 1146}, {1, 10, 115200, 87},
        {7, 10, 19200, 3646}, {1, 12, 1200, 10000}, {1, 10, 0, 200000},  // no rate known: the
                                                                         // slowest, 50 baud
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineTimeUs(c.chars, c.bits, c.baud), c.us)
            << c.chars << " x " << c.bits << " bits at " << c.baud;
    // Even parity adds an eleventh bit to the character, hence 1146 us where the default settings
    // give 1042.
    LineSettings even;
    even.parity = ModuleParity::Even;
    EXPECT_EQ(even.CharsUs(), 1146u);
    EXPECT_EQ(LineSettings{}.CharsUs(8), 8334u);
}

// --- The latency timer ---

struct LatencyCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::uint32_t latencyMs;
    std::vector<std::uint64_t> wireUs;
    // One entry for each entry of wireUs, at the same index: when that byte is handed over.
    std::vector<std::uint64_t> deliveredUs;
};

class Latency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(Latency, HoldsBytesUntilTheTimerOfTheFirstOrAFullBatch) {
    const LatencyCase& c = GetParam();
    AdapterModel a;
    a.latencyMs = c.latencyMs;
    EXPECT_EQ(a.DeliveryUs(c.wireUs), c.deliveredUs);
}

std::vector<std::uint64_t> Every(std::uint64_t fromUs, std::uint64_t stepUs, std::size_t n) {
    std::vector<std::uint64_t> v;
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(fromUs + i * stepUs);
    return v;
}

const LatencyCase kLatencies[] = {
    {"none_passes_through", 0, {100, 1142, 2184}, {100, 1142, 2184}},
    // A 7-byte reply at 9600 fits in 16 ms: it comes in one lump 16 ms after its first byte.
    {"reply_in_one_lump", 16, Every(5000, 1042, 7), std::vector<std::uint64_t>(7, 21000)},
    // A byte arriving as the timer runs out opens the next batch.
    {"byte_at_the_timer_opens_a_batch", 16, {0, 15999, 16000, 20000}, {16000, 16000, 32000, 32000}},
    // At 115200 baud 62 bytes wait before 16 ms: the batch leaves with its 62nd byte.
    {"full_batch_leaves_early", 16, Every(0, 87, 64),
     [] {
         // The 62nd byte has index 61 and arrives at 61 x 87 = 5307 us, which releases the whole
         // batch. The last two bytes start a timer of their own at 62 x 87 = 5394 us and leave
         // together at 21394 us.
         std::vector<std::uint64_t> v(62, 61 * 87);
         v.push_back(62 * 87 + 16000);
         v.push_back(62 * 87 + 16000);
         return v;
     }()},
    {"one_ms", 1, {0, 500, 1000, 1200}, {1000, 1000, 2000, 2000}},
};

INSTANTIATE_TEST_SUITE_P(Table, Latency, ::testing::ValuesIn(kLatencies),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Jitter ---

TEST(TurnaroundJitter, StaysInItsRangeCoversItAndRepeatsForOneSeed) {
    // Both ends of the range are included, so a jitter of 20 has 21 possible values.
    std::set<std::uint32_t> seen;
    for (std::uint64_t n = 0; n < 400; ++n) {
        const std::uint32_t j = TurnaroundJitterMs(7, n, 20);
        EXPECT_LE(j, 20u);
        EXPECT_EQ(j, TurnaroundJitterMs(7, n, 20));
        seen.insert(j);
    }
    EXPECT_EQ(seen.size(), 21u) << "every value of 0 ... 20 comes up in 400 replies";
    EXPECT_EQ(TurnaroundJitterMs(7, 3, 0), 0u);
    // With 1001 possible values two seeds can still agree now and then, so the check asks for more
    // than 40 differences out of 50, not for all.
    int differ = 0;
    for (std::uint64_t n = 0; n < 50; ++n)
        differ += TurnaroundJitterMs(7, n, 1000) != TurnaroundJitterMs(8, n, 1000) ? 1 : 0;
    EXPECT_GT(differ, 40) << "another seed, another sequence";
}

TEST(TurnaroundJitter, ModuleRepliesWaitTheirFixedTurnaroundPlusTheirJitter) {
    ModuleConfig c;
    c.turnaroundMs = 30;
    c.turnaroundJitterMs = 40;
    c.seed = 9;
    ModuleModel m(c);
    // The model counts its replies from 0, and that count picks the jitter: the delay of reply n
    // lies between 30 and 70 ms and can be computed here without asking the model.
    for (std::uint64_t n = 0; n < 20; ++n) {
        const std::vector<Transmission> txs = m.Receive(Framed("01 03 00 00 00 01"), 100 + n);
        ASSERT_FALSE(txs.empty());
        EXPECT_EQ(txs.front().delayMs, 30 + TurnaroundJitterMs(9, n, 40)) << "reply " << n;
    }
}

// --- The adapter on the simulated ports ---

class AdapterTest : public ::testing::Test {
  protected:
    AdapterTest() : ports(sched) {}

    // A failed ASSERT in here leaves only this helper; the test that called it runs on.
    void open(const AdapterModel& a) {
        ports.setAdapter(kPort, a);
        ports.attach(kPort, model);
        ASSERT_EQ(ports.sio_open(kPort), SIO_OK);
        ASSERT_EQ(ports.sio_ioctl(kPort, 12, BIT_8), SIO_OK);  // 9600 8N1
    }
    void write(const Bytes& b) {
        ports.sio_write(kPort, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
    }
    // Each byte with the millisecond of the read that first returned it.
    std::vector<std::pair<std::uint8_t, std::uint64_t>> readFor(std::uint64_t ms) {
        std::vector<std::pair<std::uint8_t, std::uint64_t>> got;
        for (std::uint64_t i = 0; i < ms; ++i) {
            // The clock moves before each read, so a byte's stamp is its arrival rounded up to a
            // whole millisecond: one that is in at 1.042 ms is read at 2.
            sched.advance(1);
            char buf[256];
            const int n = ports.sio_read(kPort, buf, sizeof buf);
            for (int k = 0; k < n; ++k)
                got.emplace_back(static_cast<std::uint8_t>(buf[k]), sched.now());
        }
        return got;
    }
    static Bytes BytesOf(const std::vector<std::pair<std::uint8_t, std::uint64_t>>& got) {
        Bytes b;
        for (const auto& g : got)
            b.push_back(g.first);
        return b;
    }

    // Must stay declared before ports, which is constructed from it.
    VirtualScheduler sched;
    SimulatedPorts ports;
    ModuleModel model;  // address 1, 9600 8N1, 5 ms turnaround
};

TEST_F(AdapterTest, AnEchoReturnsEveryByteAsItLeavesThenTheReplyFollows) {
    AdapterModel a;
    a.echo = true;
    open(a);
    const Bytes request = Framed("01 06 00 04 00 05");
    write(request);
    const auto got = readFor(60);
    ASSERT_EQ(got.size(), 16u);
    // A write's echo is byte for byte the module's reply: both come, the echo first.
    EXPECT_EQ(BytesOf(got), [&] {
        Bytes both = request;
        both.insert(both.end(), request.begin(), request.end());
        return both;
    }());
    // Echo byte 0 is out at 1042 us and read at 2 ms, byte 7 at 8334 us and read at 9 ms; the
    // added 999 does that rounding up.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(got[i].second, (LineTimeUs(i + 1, 10, 9600) + 999) / 1000) << "echo byte " << i;
    EXPECT_GT(got[8].second, got[7].second + 5) << "the reply after the turnaround";
}

TEST_F(AdapterTest, ALatencyTimerHandsTheReplyOverInOneLumpLate) {
    AdapterModel a;
    a.latencyMs = 16;
    open(a);
    write(Framed("01 03 00 04 00 01"));
    const auto got = readFor(80);
    // The seven bytes take about 7.3 ms on the line, well inside the 16 ms, so none is left for a
    // second batch.
    ASSERT_EQ(got.size(), 7u);
    // Request 8.33 ms + 3.5 characters heard at 12 ms, reply from 17 ms: first byte in at
    // 18.04 ms, held until 34.04, read at 35.
    for (const auto& g : got)
        EXPECT_EQ(g.second, 35u);
}

TEST_F(AdapterTest, LatencyAndEchoTogetherDelayTheEchoToo) {
    AdapterModel a;
    a.latencyMs = 16;
    a.echo = true;
    // Silences the module so that no reply bytes follow the eight of the echo.
    model.Faults().silent = true;
    open(a);
    write(Framed("01 06 00 04 00 05"));
    const auto got = readFor(80);
    ASSERT_EQ(got.size(), 8u) << "the echo alone, from a silent module";
    for (const auto& g : got)
        EXPECT_EQ(g.second, 18u) << "first byte out at 1.04 ms, held 16 ms";
}

TEST_F(AdapterTest, AnAdapterDrivenByRtsSendsOnlyWithRtsUpAndHearsOnlyWithItDown) {
    AdapterModel a;
    a.rtsDriven = true;
    open(a);
    ports.sio_RTS(kPort, 0);
    write(Framed("01 03 00 04 00 01"));
    EXPECT_TRUE(readFor(50).empty());
    EXPECT_TRUE(ports.delivered(kPort).empty()) << "RTS down: nothing reached the line";

    ports.sio_RTS(kPort, 1);
    write(Framed("01 03 00 04 00 01"));
    EXPECT_TRUE(readFor(50).empty()) << "RTS held up: the reply is drowned by the adapter";
    // Only the second request counts; the one written with RTS down never got there.
    EXPECT_EQ(ports.delivered(kPort).size(), 1u);

    write(Framed("01 03 00 04 00 01"));
    // Eight characters end at 8.33 ms and the reply starts near 17 ms, so RTS has to drop between
    // the two: earlier would cut the request, later would lose the start of the reply.
    sched.advance(9);  // the request is out
    ports.sio_RTS(kPort, 0);
    EXPECT_EQ(readFor(50).size(), 7u) << "RTS dropped after the send: the reply is heard";
}

}  // namespace
}  // namespace tqm::testing
