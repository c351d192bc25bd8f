#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace tqm {

// What one calibration is asked to do, and how patient it is. The defaults are the ones the
// window and `tqm8lk-cli calibrate` use when nothing else is said.
struct CalibrationSettings {
    // The reference thermometer's value, in degrees Celsius, and what it says of itself.
    double referenceC = 25.0;
    QString instrumentId;
    std::optional<double> uncertaintyC;
    // As-left passes when it is this close to the reference.
    double toleranceC = 0.2;
    // Stable: the spread (largest minus smallest) of the last `windowReadings` readings is
    // within `stableSpreadC`. A phase that has taken `maxReadings` readings without that fails.
    int windowReadings = 10;
    double stableSpreadC = 0.2;
    int maxReadings = 120;
    // A set-point after the first: the readings are only checked, nothing is written (as-left
    // is as-found). `nearC`: a window counts as stable only within this much of the reference,
    // so a bath still on its way to the set-point is waited for (up to maxReadings).
    bool verifyOnly = false;
    std::optional<double> nearC;

    // The module and where it is.
    std::uint8_t station = 1;
    std::uint32_t timeoutMs = 500;
    QString port;
    // For the record and the certificate.
    QString stationName;
    QString operatorName;
};

// The settings above that live in the settings store (section "Calibration"), with their
// defaults; a value that does not read as a number in range keeps the default.
class SettingsStore;
void LoadCalibrationDefaults(const SettingsStore& store, CalibrationSettings& into,
                             int& intervalDays);
// No next-due date unless one is asked for (IntervalDays, or an option): 0 days is none.
constexpr int kDefaultCalibrationIntervalDays = 0;

}  // namespace tqm
