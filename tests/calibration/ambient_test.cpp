#include <gtest/gtest.h>

#include <algorithm>

#include "module/registers.h"
#include "sim/model/module_model.h"

namespace tqm {
namespace {

// The bench the calibration tests stand on: what the simulated module reads is the air, plus
// the sensor's error, plus noise, plus its offset, renewed at each update.
TEST(Ambient, TheModuleReadsTheAirWithItsErrorNoiseAndOffset) {
    ModuleConfig c;
    Ambient a;
    a.tenths = 231;
    a.sensorErrorTenths = 12;
    a.noiseTenths = 2;
    c.ambient = a;
    c.offsetTenths = -5;
    ModuleModel m(c, 0);
    int lo = 10000;
    int hi = -10000;
    for (std::uint64_t t = 0; t < 200000; t += 1000) {
        const int v = static_cast<std::int16_t>(*m.ReadRegister(reg::kTemperature, t));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 231 + 12 - 5 - 2);
    EXPECT_EQ(hi, 231 + 12 - 5 + 2);
}

TEST(Ambient, DriftsAndHoldsItsReadingBetweenUpdates) {
    ModuleConfig c;
    Ambient a;
    a.tenths = 250;
    a.driftTenthsPerMinute = 6;
    c.ambient = a;
    c.updateTimeS = 2;
    ModuleModel m(c, 0);
    EXPECT_EQ(*m.ReadRegister(reg::kTemperature, 0), 250);
    EXPECT_EQ(*m.ReadRegister(reg::kTemperature, 59999), 256);  // the update at 58 s
    EXPECT_EQ(*m.ReadRegister(reg::kTemperature, 60000), 256);
    EXPECT_EQ(*m.ReadRegister(reg::kTemperature, 600000), 310);
}

}  // namespace
}  // namespace tqm
