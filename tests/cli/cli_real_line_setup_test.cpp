// scan, provision and calibrate on the lines technicians have, in virtual time: one module whose
// turnaround may be far longer than the probe's quick wait, behind an adapter with a latency
// timer or an echo. Every module is found at its own rate, every setting lands, and nothing
// passes on the adapter's echo alone.
#include <gtest/gtest.h>

#include <string>

#include "cli_world.h"
#include "module/registers.h"
#include "sim/model/ambient.h"
#include "sim/model/line_model.h"
#include "support/real_line_cases.h"

namespace tqm::testing {
namespace {

constexpr std::uint8_t kStation = 17;

// One module at 9600 8N1, station 17, on port 1 behind the adapter of `line`. A run that would
// wait for ever (provision for a module that never answers) ends as a technician's Ctrl-C.
struct OneModuleLine : CliWorld {
    ModuleModel* m = nullptr;
    explicit OneModuleLine(const RealLine& line, std::int16_t errorTenths = 0) {
        AdapterModel a;
        a.latencyMs = line.latencyMs;
        a.echo = line.echo;
        ports.addPort(1);
        ports.setAdapter(1, a);
        ModuleConfig c = At(9600, kStation, 40U + line.turnaroundMs);
        c.turnaroundMs = line.turnaroundMs;
        c.intervalS = 30;
        Ambient amb;
        amb.sensorErrorTenths = errorTenths;
        c.ambient = amb;
        m = &module(1, c);
        interrupted = [this] { return sched.now() > stopAtMs; };
    }
    std::uint16_t reg(std::uint16_t r) { return *m->ReadRegister(r, sched.now()); }
    std::uint64_t stopAtMs = 600000;
};

class SetUpOnTheRealLine : public ::testing::TestWithParam<RealLine> {};

TEST_P(SetUpOnTheRealLine, ScanFindsTheModuleAndSilenceFindsNone) {
    const RealLine& line = GetParam();
    OneModuleLine w(line);
    ASSERT_EQ(w.run(Args({"scan", "COM1"})), kExitOk) << w.err.toStdString();
    EXPECT_EQ(w.out.toStdString(), "COM1: 9600 baud, station address 17\n");
    // A module that answers within the quick wait is found in the first pass: the four faster
    // rates' probes unanswered, two answered at 9600.
    if (line.turnaroundMs + line.latencyMs < 60) {
        EXPECT_EQ(w.written(), 6u);
    }

    // The module silent: its own probes' echoes never pass for its answer, nor make the scan
    // look again at the ceiling.
    w.m->Faults().silent = true;
    const std::size_t before = w.written();
    EXPECT_EQ(w.run(Args({"scan", "COM1"})), kExitFailed);
    EXPECT_EQ(w.lastError(), "tqm8lk-cli: no module found");
    EXPECT_EQ(w.written() - before, 8u);
}

TEST_P(SetUpOnTheRealLine, ProvisionSetsTheModuleAndNeverPassesWithoutIt) {
    const RealLine& line = GetParam();
    OneModuleLine w(line);
    ASSERT_EQ(w.run(Args({"provision", "COM1", "--count", "1", "--set", "interval=9", "--set",
                          "offset=0.3"})),
              kExitOk)
        << w.err.toStdString();
    const QStringList rows = w.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2) << w.out.toStdString();
    EXPECT_TRUE(rows[1].endsWith(",pass,")) << rows[1].toStdString();
    EXPECT_EQ(w.reg(reg::kInterval), 9);
    EXPECT_EQ(static_cast<std::int16_t>(w.reg(reg::kOffset)), 3);

    // Silent, the module is never found and nothing is written to it: the run waits for a
    // module until it is stopped.
    w.m->Faults().silent = true;
    w.stopAtMs = w.sched.now() + 20000;
    EXPECT_EQ(w.run(Args({"provision", "COM1", "--count", "1", "--set", "interval=12"})),
              kExitStopped);
    EXPECT_FALSE(w.out.contains(",pass,")) << w.out.toStdString();
    w.m->Faults().silent = false;
    EXPECT_EQ(w.reg(reg::kInterval), 9);
}

TEST_P(SetUpOnTheRealLine, CalibrateSetsTheOffsetFromTheModulesReadings) {
    const RealLine& line = GetParam();
    // The module reads 0.9 °C high, without noise so the offset it gets is exact; a short stable
    // window keeps the run short.
    OneModuleLine w(line, 9);
    const std::string at = std::to_string(kStation);
    ASSERT_EQ(w.run(Args({"calibrate", "COM1", "--address", at.c_str(), "--reference", "25",
                          "--window", "3", "--spread", "0.3", "--max-readings", "20"})),
              kExitOk)
        << w.err.toStdString() << w.out.toStdString();
    EXPECT_TRUE(w.out.contains(QStringLiteral("result: PASS\n"))) << w.out.toStdString();
    EXPECT_EQ(static_cast<std::int16_t>(w.reg(reg::kOffset)), -9);

    // Silent, its probes' echoes are no readings and its offset is left alone.
    OneModuleLine silent(line, 9);
    silent.m->Faults().silent = true;
    EXPECT_NE(silent.run(Args({"calibrate", "COM1", "--address", at.c_str(), "--reference", "25",
                               "--window", "3", "--spread", "0.3", "--max-readings", "20"})),
              kExitOk);
    EXPECT_FALSE(silent.out.contains(QStringLiteral("result: PASS"))) << silent.out.toStdString();
    silent.m->Faults().silent = false;
    EXPECT_EQ(static_cast<std::int16_t>(silent.reg(reg::kOffset)), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SetUpOnTheRealLine, ::testing::ValuesIn(AllRealLines()),
                         RealLineName);

// A module slower than the quick wait is found by the pass at the ceiling, on each port, within
// the time the two passes take.
TEST(ScanOnASlowLine, TheSecondPassFindsASlowModuleOnEachPort) {
    CliWorld w;
    for (const int port : {1, 2}) {
        ModuleConfig c = At(9600, static_cast<std::uint8_t>(port), 7U + port);
        c.turnaroundMs = 500;
        w.module(port, c);
    }
    const std::uint64_t start = w.sched.now();
    ASSERT_EQ(w.run(Args({"scan", "COM1", "COM2"})), kExitOk) << w.err.toStdString();
    EXPECT_EQ(w.out.toStdString(),
              "COM1: 9600 baud, station address 1\nCOM2: 9600 baud, station address 2\n");
    for (const int port : {1, 2}) {
        // Eight quick probes, at least one more where the late answer landed, then at the
        // ceiling the rates before it, nearest first, until 9600 answers twice.
        EXPECT_GE(w.written(port), 10u) << port;
        EXPECT_LE(w.written(port), 8u + 1u + 4u + 2u) << port;
    }
    // Each port: the first pass and its listen (under 2 s), at most three silent rates at the
    // ceiling and two answers of about 0.5 s.
    EXPECT_LT(w.sched.now() - start, 2u * (2000u + 3u * 1100u + 2u * 600u));
}

// An empty port costs the eight quick probes and the listen to the ceiling after them, no second
// pass: under 2 s.
TEST(ScanOnASlowLine, AnEmptyPortCostsOnePassAndTheListenToTheCeiling) {
    CliWorld w;
    w.ports.addPort(1);
    const std::uint64_t start = w.sched.now();
    EXPECT_EQ(w.run(Args({"scan", "COM1"})), kExitFailed);
    EXPECT_EQ(w.written(1), 8u);
    EXPECT_LT(w.sched.now() - start, 2000u);
    // A lower ceiling shortens the listen.
    const std::uint64_t again = w.sched.now();
    EXPECT_EQ(w.run(Args({"scan", "COM1", "--timeout", "200"})), kExitFailed);
    EXPECT_LT(w.sched.now() - again, 8u * 200u + 200u);
}

}  // namespace
}  // namespace tqm::testing
