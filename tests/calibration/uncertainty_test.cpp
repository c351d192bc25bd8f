/*
 * Checks the arithmetic of the uncertainty budget and the verdict drawn from it. Each component of
 * a budget is reduced to a standard uncertainty, these are combined as the root of the sum of
 * their squares, and the result is multiplied by k = 2 to give the expanded value. Decide then
 * weighs an error and such an expanded value against a tolerance. Inputs are in degrees, while the
 * window of readings is in tenths.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/decision_rule.h"
#include "calibration/uncertainty.h"

namespace tqm::testing {
namespace {

// After reporting a missing key it returns the first component, so that there is something to
// refer to. The budget must therefore not be empty.
const UncertaintyComponent& Component(const UncertaintyBudget& b, const char* key) {
    for (const UncertaintyComponent& c : b.components) {
        if (c.key == QLatin1String(key))
            return c;
    }
    ADD_FAILURE() << "no component " << key;
    return b.components.front();
}

TEST(Uncertainty, MatchesAHandComputedBudget) {
    UncertaintyInputs in;
    in.referenceU = 0.10;  // the reference's certificate: U = 0.10 °C at k = 2
    in.referenceK = 2;
    in.bathStabilityC = 0.05;   // ±0.05 °C
    in.bathUniformityC = 0.03;  // ±0.03 °C
    // Ten readings, mean 25.00 °C; deviations 0, +1, -1, 0, 0, +1, -1, 0, 0, 0 tenths.
    const std::vector<int> window{250, 251, 249, 250, 250, 251, 249, 250, 250, 250};
    const UncertaintyBudget b = Uncertainty(in, window);

    // By hand:
    //   reference      0.10 / 2                       = 0.050000
    //   resolution     0.1 / √12 = 0.1 / 3.464102     = 0.028868
    //   repeatability  s² = 4 / 9 tenths², s = 0.666667 tenths = 0.0666667 °C;
    //                  s / √10 = 0.0666667 / 3.162278 = 0.021082
    //   stability      0.05 / √3 = 0.05 / 1.732051    = 0.028868
    //   uniformity     0.03 / √3                      = 0.017321
    //   squares: 0.0025 + 0.00083333 + 0.00044444 + 0.00083333 + 0.0003 = 0.00491111
    //   u_c = √0.00491111 = 0.070079;  U = 2 × 0.070079 = 0.140159
    EXPECT_NEAR(Component(b, "reference").standard, 0.050000, 1e-6);
    EXPECT_NEAR(Component(b, "resolution").standard, 0.028868, 1e-6);
    // For repeatability, value is the deviation of a single reading, with n - 1 = 9 as divisor;
    // standard is that of the mean of ten.
    EXPECT_NEAR(Component(b, "repeatability").value, 0.066667, 1e-6);
    EXPECT_NEAR(Component(b, "repeatability").standard, 0.021082, 1e-6);
    EXPECT_NEAR(Component(b, "bath-stability").standard, 0.028868, 1e-6);
    EXPECT_NEAR(Component(b, "bath-uniformity").standard, 0.017321, 1e-6);
    EXPECT_NEAR(b.combined, 0.070079, 1e-6);
    EXPECT_DOUBLE_EQ(b.k, 2);
    EXPECT_NEAR(b.expanded, 0.140159, 1e-6);
}

TEST(Uncertainty, ASteadyWindowWithNothingEnteredLeavesOnlyTheResolution) {
    const UncertaintyBudget b = Uncertainty(UncertaintyInputs{}, std::vector<int>(10, 250));
    // Equal readings have no deviation and the inputs left at their defaults add nothing, so the
    // 0.1 degree resolution stands alone.
    EXPECT_NEAR(b.combined, 0.1 / std::sqrt(12.0), 1e-12);
    EXPECT_NEAR(b.expanded, 0.2 / std::sqrt(12.0), 1e-12);
}

TEST(Uncertainty, TheReferenceIsDividedByItsOwnCoverageFactor) {
    UncertaintyInputs in;
    in.referenceU = 0.3;
    in.referenceK = 3;
    // Takes the resolution out, and two equal readings add no repeatability, so only the reference
    // is left: 0.3 / 3 = 0.1. Dividing by 2 would give 0.15. The result is still expanded by 2,
    // not by the reference's 3.
    in.resolutionC = 0;
    const UncertaintyBudget b = Uncertainty(in, {250, 250});
    EXPECT_NEAR(b.combined, 0.1, 1e-12);
    EXPECT_NEAR(b.expanded, 0.2, 1e-12);
}

TEST(DecisionRule, GuardedAcceptance) {
    struct Case {
        double error, u, tolerance;
        CalibrationVerdict verdict;
    };
    // Pass needs |error| + U within the tolerance, the conditional pass only |error|. An error of
    // -0.20 is on the limit and still conditional. -0.30 fails even though its U of 0.10 reaches
    // back to the limit, and 0.21 fails with no uncertainty at all.
    const Case cases[] = {
        {0.05, 0.10, 0.20, CalibrationVerdict::Pass},             // 0.15 <= 0.20
        {-0.05, 0.10, 0.20, CalibrationVerdict::Pass},            // the sign does not count
        {0.10, 0.10, 0.20, CalibrationVerdict::Pass},             // on the limit is inside
        {0.15, 0.10, 0.20, CalibrationVerdict::ConditionalPass},  // 0.15 <= 0.20 < 0.25
        {-0.20, 0.10, 0.20, CalibrationVerdict::ConditionalPass},
        {0.21, 0.00, 0.20, CalibrationVerdict::Fail},
        {-0.30, 0.10, 0.20, CalibrationVerdict::Fail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decide(c.error, c.u, c.tolerance), c.verdict)
            << c.error << " U " << c.u << " tol " << c.tolerance;
    EXPECT_EQ(VerdictText(CalibrationVerdict::ConditionalPass),
              QStringLiteral("PASS WITH UNCERTAINTY"));
    EXPECT_TRUE(DecisionRuleText().contains(QStringLiteral("ILAC-G8")));
}

}  // namespace
}  // namespace tqm::testing
