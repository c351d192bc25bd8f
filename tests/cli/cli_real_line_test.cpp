// tqm8lk-cli on the lines technicians have, in virtual time: modules that take their time, a
// USB adapter's latency timer, a 2-wire adapter's echo, a line that never goes quiet.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <string>
#include <vector>

#include "cli_world.h"
#include "module/registers.h"
#include "sim/model/line_model.h"
#include "support/real_line_cases.h"

namespace tqm::testing {
namespace {

constexpr std::uint8_t kStations[] = {3, 17, 200};

// Three modules at 9600 8N1 on port 1, behind the adapter of `line`.
struct RealLineWorld : CliWorld {
    explicit RealLineWorld(const RealLine& line) {
        AdapterModel a;
        a.latencyMs = line.latencyMs;
        a.echo = line.echo;
        ports.addPort(1);
        ports.setAdapter(1, a);
        for (const std::uint8_t s : kStations) {
            ModuleConfig c = At(9600, s, 40U + s);
            c.turnaroundMs = line.turnaroundMs;
            c.intervalS = 30;
            joined(1, c);
        }
    }
    ModuleModel& station(std::uint8_t address) {
        for (auto& m : modules) {
            if (m->Address() == address)
                return *m;
        }
        return *modules.front();
    }
};

class OnTheRealLine : public ::testing::TestWithParam<RealLine> {};

TEST_P(OnTheRealLine, EveryReadIsAnsweredAndNothingSucceedsWithoutTheModulesReply) {
    const RealLine& line = GetParam();
    for (const std::uint8_t s : kStations) {
        RealLineWorld w(line);
        const std::string at = std::to_string(s);
        ASSERT_EQ(w.run(Args({"read", "COM1", "--address", at.c_str(), "id", "--json"})), kExitOk)
            << at << ": " << w.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(w.out.toUtf8()).object();
        EXPECT_EQ(o["id"].toInt(), *w.station(s).ReadRegister(reg::kRandomId, w.sched.now())) << at;

        ASSERT_EQ(w.run(Args({"write", "COM1", "--address", at.c_str(), "interval=60"})), kExitOk)
            << at << ": " << w.err.toStdString();
        EXPECT_EQ(*w.station(s).ReadRegister(reg::kInterval, w.sched.now()), 60) << at;

        // The module gone silent: its echo alone is never its answer.
        w.station(s).Faults().silent = true;
        EXPECT_EQ(w.run(Args({"write", "COM1", "--address", at.c_str(), "interval=90"})),
                  kExitFailed)
            << at;
        EXPECT_TRUE(w.lastError().contains("no reply")) << w.lastError().toStdString();
        w.station(s).Faults().silent = false;
        EXPECT_EQ(*w.station(s).ReadRegister(reg::kInterval, w.sched.now()), 60) << at;
    }

    RealLineWorld w(line);
    ASSERT_EQ(w.run(Args({"watch", "COM1", "--address", "3,17,200", "--every", "0", "--count", "4",
                          "--json"})),
              kExitOk)
        << w.err.toStdString();
    const QStringList lines = w.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 12) << w.out.toStdString() << w.err.toStdString();
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i].toUtf8()).object();
        EXPECT_EQ(o["station"].toInt(), kStations[i % 3]) << lines[i].toStdString();
        EXPECT_TRUE(o["temperature"].isDouble()) << lines[i].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OnTheRealLine, ::testing::ValuesIn(AllRealLines()), RealLineName);

TEST(CliEcho, TheOptionForcesIt) {
    // Forced on where nothing echoes: the module's answer to a write is taken for its echo.
    RealLineWorld plain({5, 0, false});
    EXPECT_EQ(plain.run(Args({"write", "COM1", "--address", "3", "--echo", "on", "interval=60"})),
              kExitFailed);
    EXPECT_TRUE(plain.lastError().contains("no reply")) << plain.lastError().toStdString();
    EXPECT_EQ(plain.run(Args({"write", "COM1", "--address", "3", "--echo", "off", "interval=60"})),
              kExitOk)
        << plain.err.toStdString();
    EXPECT_EQ(plain.run(Args({"read", "COM1", "--echo", "maybe"})), kExitUsage);
    EXPECT_EQ(plain.lastError(), "tqm8lk-cli: --echo: 'maybe' is not auto, on or off");

    // Forced on behind an adapter that echoes, with a latency timer: the write's echo is
    // dropped, the module's answer taken, without a read of its own to find the echo out (the
    // two reads before the write are the record's: the module's id and the value it held).
    RealLineWorld echoing({5, 16, true});
    EXPECT_EQ(echoing.run(Args({"write", "COM1", "--address", "3", "--echo", "on", "--no-verify",
                                "interval=60"})),
              kExitOk)
        << echoing.err.toStdString();
    ASSERT_EQ(echoing.written(), 3u);
    echoing.station(3).Faults().silent = true;
    EXPECT_EQ(echoing.run(Args({"write", "COM1", "--address", "3", "--echo", "on", "--no-verify",
                                "interval=90"})),
              kExitFailed);
}

TEST(CliWait, ARequestBlocksOnThePortInsteadOfPolling) {
    RealLineWorld w({150, 16, false});
    ASSERT_EQ(w.run(Args({"read", "COM1", "--address", "17", "interval"})), kExitOk)
        << w.err.toStdString();
    // A read of two registers with 150 ms of turnaround, 16 ms of latency: a handful of reads
    // of the port, not one every 200 us (over 800).
    EXPECT_LT(w.ports.reads(), 40u);
    EXPECT_GT(w.ports.waits(), 0u);
}

TEST(CliWait, ALineThatNeverGoesQuietEndsARequestAtItsTimeOut) {
    for (const char* command : {"read", "write"}) {
        RealLineWorld w({5, 0, false});
        w.ports.setNoise(1, 2, {0x55});
        const std::uint64_t start = w.lineClock.NowUs();
        QStringList args = Args({command, "COM1", "--address", "3", "--timeout", "300"});
        args << (QLatin1String(command) == QLatin1String("read") ? "interval" : "interval=60");
        EXPECT_EQ(w.run(args), kExitFailed) << command;
        // The first request goes out on a line not yet heard, and its answer drowns in noise.
        EXPECT_TRUE(w.lastError().contains("CRC error") || w.lastError().contains("no reply"))
            << w.lastError().toStdString();
        // Each request waits for a quiet line at most its own time-out: a read's request and two
        // more tries; a write's two reads for its record, the write and two more tries.
        const std::uint64_t requests = QLatin1String(command) == QLatin1String("read") ? 3 : 5;
        EXPECT_LT(w.lineClock.NowUs() - start, requests * 300'000 + 100'000) << command;
    }
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// A module that sends its temperature by itself every second (protocol 1: the shape of the
// answer to a read of one register), at once even while it waits to answer, its frame falling at
// every phase of a read of its ID, on lines of several turnarounds and latencies: `read --json`
// never exits 0 with a value that is not the register's.
TEST(CliAutoSendOnTheRealLine, ReadNeverSucceedsWithAnAutoSentFramesValue) {
    struct Line {
        std::uint32_t turnaroundMs;
        std::uint32_t latencyMs;
    };
    int answered = 0;
    for (const Line line : {Line{5, 0}, Line{30, 16}, Line{150, 1}, Line{150, 16}, Line{60, 0}}) {
        for (std::uint64_t phaseMs = 0; phaseMs < 1000; phaseMs += 13) {
            CliWorld w;
            AdapterModel a;
            a.latencyMs = line.latencyMs;
            w.ports.addPort(1);
            w.ports.setAdapter(1, a);
            ModuleConfig c = At(9600, 7, 1000U + static_cast<std::uint32_t>(phaseMs));
            c.turnaroundMs = line.turnaroundMs;
            c.autoSend = true;
            c.intervalS = 1;
            c.protocol = 0;
            ModuleModel& m = w.module(1, c);
            m.Faults().autoSendAhead = true;
            w.sched.advance(phaseMs);
            const int code = w.run(Args({"read", "COM1", "--address", "7", "id", "--json"}));
            const std::uint16_t id = *m.ReadRegister(reg::kRandomId, w.sched.now());
            if (code == kExitOk) {
                ++answered;
                const QJsonObject o = QJsonDocument::fromJson(w.out.toUtf8()).object();
                EXPECT_EQ(o["id"].toInt(), id)
                    << "turnaround " << line.turnaroundMs << " ms, latency " << line.latencyMs
                    << " ms, phase " << phaseMs << " ms";
            }
        }
    }
    // Failing is allowed, not the rule: nearly every read is answered.
    EXPECT_GT(answered, 5 * 77 * 9 / 10);
}

}  // namespace
}  // namespace tqm::testing
