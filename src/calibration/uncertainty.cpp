/*
 * Builds the uncertainty budget of a result from the entered inputs and the window's readings.
 * Each source is divided down to a standard uncertainty, and the sum of their squares gives the
 * combined and expanded figures.
 */
#include "calibration/uncertainty.h"

#include <cmath>
#include <numeric>

namespace tqm {

double SampleDeviationC(const std::vector<int>& readingsTenths) {
    const std::size_t n = readingsTenths.size();
    if (n < 2)
        return 0;
    const double mean =
        std::accumulate(readingsTenths.begin(), readingsTenths.end(), 0.0) / static_cast<double>(n);
    double squares = 0;
    for (int t : readingsTenths)
        squares += (t - mean) * (t - mean);
    // Readings 250, 251 and 252 have squares adding up to 2; over n - 1 = 2 that is a deviation of
    // 1 tenth, so 0.1 degrees.
    return std::sqrt(squares / static_cast<double>(n - 1)) / 10.0;
}

UncertaintyBudget Uncertainty(const UncertaintyInputs& in, const std::vector<int>& readingsTenths) {
    UncertaintyBudget b;
    // At least 1, so an empty window does not divide by zero.
    const double n = static_cast<double>(std::max<std::size_t>(readingsTenths.size(), 1));
    const auto add = [&b](const char* key, const char* name, const char* distribution, double value,
                          double divisor) {
        b.components.push_back({QLatin1String(key), QLatin1String(name),
                                QLatin1String(distribution), value, divisor, value / divisor});
    };
    add("reference", "Reference thermometer (its certificate)", "normal", in.referenceU,
        in.referenceK > 0 ? in.referenceK : 1);
    add("resolution", "Module resolution", "rectangular", in.resolutionC, std::sqrt(12.0));
    add("repeatability", "Repeatability of the stable window", "normal",
        SampleDeviationC(readingsTenths), std::sqrt(n));
    add("bath-stability", "Bath stability (half-width)", "rectangular", in.bathStabilityC,
        std::sqrt(3.0));
    add("bath-uniformity", "Bath uniformity (half-width)", "rectangular", in.bathUniformityC,
        std::sqrt(3.0));
    double squares = 0;
    for (const UncertaintyComponent& c : b.components)
        squares += c.standard * c.standard;
    // Standard uncertainties of 0.025 and 0.0289 alone combine to 0.0382, which k = 2 expands to
    // 0.0764.
    b.combined = std::sqrt(squares);
    b.expanded = b.k * b.combined;
    return b;
}

}  // namespace tqm
