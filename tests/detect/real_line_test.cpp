// The window's detection scan on the lines technicians have, in virtual time: a module whose
// turnaround is longer than a try's time-out, behind an adapter with a latency timer or an echo.
#include <gtest/gtest.h>

#include "detect_world.h"
#include "sim/model/line_model.h"
#include "support/real_line_cases.h"

namespace tqm::testing {
namespace {

const QString kFound = QStringLiteral("完成检测: COM-1, 波特率 = 9600, 通讯正常");

// A module at 9600 8N1, station 5, on COM1 behind the adapter of `line`; COM2 present and empty.
struct SlowDesk : DetectWindowWorld {
    ModuleModel module;
    explicit SlowDesk(const RealLine& line) : module(Config(line)) {
        AdapterModel a;
        a.latencyMs = line.latencyMs;
        a.echo = line.echo;
        ports.addPort(1);
        ports.setAdapter(1, a);
        ports.attach(1, module);
        ports.addPort(2);
    }
    static ModuleConfig Config(const RealLine& line) {
        ModuleConfig c;
        c.line.baud = 9600;
        c.address = 5;
        c.turnaroundMs = line.turnaroundMs;
        return c;
    }
};

class DetectionOnTheRealLine : public ::testing::TestWithParam<RealLine> {};

TEST_P(DetectionOnTheRealLine, FindsTheModuleAtItsRateAndNothingOnItsEchoAlone) {
    const RealLine& line = GetParam();
    {
        SlowDesk w(line);
        w.load();
        const auto scan = w.scan();
        ASSERT_TRUE(scan.ended);
        EXPECT_TRUE(scan.lines.contains(kFound)) << scan.lines.join("\n").toStdString();
        EXPECT_EQ(w.form().text("ComboPort"), "COM1");
        EXPECT_EQ(w.form().text("Combt"), "9600");
        EXPECT_EQ(w.form().text("Slaveaddr"), "5");
    }
    // The module silent: no try is credited, on the echo of its probes or anything else.
    SlowDesk w(line);
    w.module.Faults().silent = true;
    w.load();
    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    EXPECT_FALSE(scan.lines.join("\n").contains(QStringLiteral("通讯正常")))
        << scan.lines.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, DetectionOnTheRealLine, ::testing::ValuesIn(AllRealLines()),
                         RealLineName);

}  // namespace
}  // namespace tqm::testing
