/*
 * Fills calibration settings from the store's "Calibration" section; a value that fails its check
 * leaves the caller's own setting in place, or the built-in default for the interval.
 */
#include "calibration/calibration_settings.h"

#include "settings/settings_store.h"

namespace tqm {

namespace {

const QString kSection = QStringLiteral("Calibration");

double Number(const SettingsStore& store, const QString& key, double deflt, double min,
              double max) {
    bool ok = false;
    const double v = store.GetSetting(kSection, key, QString()).trimmed().toDouble(&ok);
    // NaN fails both comparisons, so it takes the default like an empty or out-of-range value.
    return ok && v >= min && v <= max ? v : deflt;
}

}  // namespace

void LoadCalibrationDefaults(const SettingsStore& store, CalibrationSettings& into,
                             int& intervalDays) {
    into.toleranceC = Number(store, QStringLiteral("Tolerance"), into.toleranceC, 0, 10);
    // The range is checked before the cast, which drops fractions: 10.7 becomes 10.
    into.windowReadings = static_cast<int>(
        Number(store, QStringLiteral("WindowReadings"), into.windowReadings, 2, 1000));
    into.stableSpreadC = Number(store, QStringLiteral("StableSpread"), into.stableSpreadC, 0, 10);
    into.maxReadings =
        static_cast<int>(Number(store, QStringLiteral("MaxReadings"), into.maxReadings, 2, 100000));
    intervalDays = static_cast<int>(
        Number(store, QStringLiteral("IntervalDays"), kDefaultCalibrationIntervalDays, 1, 3650));
}

}  // namespace tqm
