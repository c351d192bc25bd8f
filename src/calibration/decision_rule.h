#pragma once

#include <QString>

namespace tqm {

// The verdict on one as-left result under guarded acceptance with a guard band of the expanded
// uncertainty U (ILAC-G8:09/2019, binary rule with a guard band w = U):
//   Pass             |error| + U <= tolerance: within tolerance even at the far end of U
//   ConditionalPass  |error| <= tolerance < |error| + U: the error is within tolerance, but the
//                    result's uncertainty reaches past it
//   Fail             |error| > tolerance
enum class CalibrationVerdict { Pass, ConditionalPass, Fail };

CalibrationVerdict Decide(double errorC, double expandedUC, double toleranceC);

// "PASS", "PASS WITH UNCERTAINTY", "FAIL": as the certificate and the summary print it.
QString VerdictText(CalibrationVerdict v);
// The rule itself in one sentence, named on every certificate.
QString DecisionRuleText();

}  // namespace tqm
