#pragma once

#include <time.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace tqm::bench {

// CLOCK_MONOTONIC in nanoseconds: the one clock every process on the machine shares, so a
// stamp taken by the simulator's reader and one taken in the window compare directly.
inline std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline double NsToMs(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

struct Summary {
    std::size_t n = 0;
    double min = 0, median = 0, p95 = 0, max = 0, mean = 0;
};

// Nearest-rank percentile of a sorted sample.
inline double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    const double rank = std::ceil(p / 100.0 * static_cast<double>(sorted.size()));
    const std::size_t i = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

inline Summary Summarise(std::vector<double> v) {
    Summary s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.n = v.size();
    s.min = v.front();
    s.max = v.back();
    // The median of an even count is the mean of the middle two.
    const std::size_t mid = v.size() / 2;
    s.median = v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
    s.p95 = Percentile(v, 95);
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    return s;
}

inline std::string Fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// One line of the result table that run.sh gathers from every program:
//   ROW|<number>|<what>|<measured>|<design or floor>|<target>|<verdict>
// The verdict is "ok", "OVER" or "-" where there is no target.
inline void PrintRow(const std::string& number, const std::string& what,
                     const std::string& measured, const std::string& reference,
                     const std::string& target, const std::string& verdict) {
    std::printf("ROW|%s|%s|%s|%s|%s|%s\n", number.c_str(), what.c_str(), measured.c_str(),
                reference.c_str(), target.c_str(), verdict.c_str());
    std::fflush(stdout);
}

inline std::string Verdict(bool withinTarget) {
    return withinTarget ? "ok" : "OVER";
}

}  // namespace tqm::bench
