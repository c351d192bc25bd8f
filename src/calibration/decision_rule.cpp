#include "calibration/decision_rule.h"

#include <cmath>

namespace tqm {

namespace {
// Figures printed to 0.01 °C compare equal on the page; a sum a rounding step away from the
// tolerance is not a failure.
constexpr double kSlackC = 1e-9;
}  // namespace

CalibrationVerdict Decide(double errorC, double expandedUC, double toleranceC) {
    const double e = std::fabs(errorC);
    if (e > toleranceC + kSlackC)
        return CalibrationVerdict::Fail;
    if (e + expandedUC > toleranceC + kSlackC)
        return CalibrationVerdict::ConditionalPass;
    return CalibrationVerdict::Pass;
}

QString VerdictText(CalibrationVerdict v) {
    switch (v) {
        case CalibrationVerdict::Pass:
            return QStringLiteral("PASS");
        case CalibrationVerdict::ConditionalPass:
            return QStringLiteral("PASS WITH UNCERTAINTY");
        case CalibrationVerdict::Fail:
            break;
    }
    return QStringLiteral("FAIL");
}

QString DecisionRuleText() {
    return QStringLiteral(
        "Guarded acceptance, guard band w = U (ILAC-G8:09/2019): PASS when |error| + U <= "
        "tolerance; PASS WITH UNCERTAINTY when |error| <= tolerance < |error| + U; FAIL when "
        "|error| > tolerance");
}

}  // namespace tqm
