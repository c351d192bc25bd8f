#pragma once

#include <cstdint>

namespace tqm {

// The air around a simulated module, for calibrating it against a reference: what the module
// measures at each update is the true temperature (`tenths` plus `driftTenthsPerMinute` for
// every minute since power-up), plus the sensor's own error, plus noise drawn evenly from
// -noiseTenths ... noiseTenths, plus the module's offset.
struct Ambient {
    std::int16_t tenths = 250;
    std::int16_t sensorErrorTenths = 0;
    double driftTenthsPerMinute = 0;
    std::uint16_t noiseTenths = 0;

    // The true temperature at msSinceStart, in tenths (not rounded).
    double TrueTenths(std::uint64_t msSinceStart) const {
        return tenths + driftTenthsPerMinute * static_cast<double>(msSinceStart) / 60000.0;
    }
};

}  // namespace tqm
