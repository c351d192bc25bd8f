/*
 * Keeps the latest readings, dropping the oldest beyond the window's size, and computes spread and
 * mean afresh on each call.
 */
#include "calibration/stable_window.h"

#include <algorithm>
#include <numeric>

namespace tqm {

void StableWindow::Add(int tenths) {
    readings_.push_back(tenths);
    while (readings_.size() > size_)
        readings_.pop_front();
}

int StableWindow::Spread() const {
    if (readings_.empty())
        return 0;
    const auto [lo, hi] = std::minmax_element(readings_.begin(), readings_.end());
    return *hi - *lo;
}

double StableWindow::MeanC() const {
    if (readings_.empty())
        return 0;
    const double sum = std::accumulate(readings_.begin(), readings_.end(), 0.0);
    // From tenths to degrees: 250, 251 and 252 give 25.1.
    return sum / static_cast<double>(readings_.size()) / 10.0;
}

}  // namespace tqm
