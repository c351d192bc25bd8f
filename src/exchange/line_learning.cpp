/*
 * Turns the measured turnarounds of a line's stations into request time-outs. Record puts a
 * turnaround into its station's ring; TimeoutUs sorts that ring, takes a high percentile, adds
 * margins and clamps the sum, and Stations reports the same figures for display. Forget empties
 * the ring, which sends the station back to the ceiling until it has answered kTrustAfter times
 * more.
 */
#include "exchange/line_learning.h"

#include <algorithm>

namespace tqm {

std::vector<std::uint64_t> LineLearning::Ring::Sorted() const {
    std::vector<std::uint64_t> v(turnaroundUs.begin(),
                                 turnaroundUs.begin() + static_cast<std::ptrdiff_t>(filled));
    std::sort(v.begin(), v.end());
    return v;
}

void LineLearning::Record(std::uint8_t station, std::uint64_t turnaroundUs, std::uint64_t heldUs) {
    Ring& r = stations_[station];
    // Once 16 turnarounds are kept, `next` points at the oldest, which is overwritten.
    r.turnaroundUs[r.next] = turnaroundUs;
    r.next = (r.next + 1) % kRing;
    r.filled = std::min(r.filled + 1, kRing);
    ++r.answers;
    r.heldUs = std::max(r.heldUs, heldUs);
}

void LineLearning::Forget(std::uint8_t station) {
    const auto it = stations_.find(station);
    if (it == stations_.end())
        return;
    // The count of answers stays for the statistics; the times start again.
    it->second.filled = 0;
    // Sorted reads the first `filled` slots, so refilling must begin at slot 0 or old times would
    // count again.
    it->second.next = 0;
}

bool LineLearning::Heard(std::uint8_t station) const {
    const auto it = stations_.find(station);
    return it != stations_.end() && it->second.filled >= kTrustAfter;
}

std::uint64_t LineLearning::WorstUs(std::uint8_t station) const {
    const auto it = stations_.find(station);
    if (it == stations_.end() || it->second.filled == 0)
        return 0;
    const std::vector<std::uint64_t> sorted = it->second.Sorted();
    return sorted.back();
}

std::uint64_t LineLearning::TimeoutUs(std::uint8_t station, std::uint64_t replyUs,
                                      std::uint64_t minimumUs, std::uint64_t ceilingUs) const {
    if (!Heard(station))
        return ceilingUs;
    // Heard has shown that the entry exists and holds at least three times, so neither the
    // iterator nor size() - 1 needs a check.
    const auto it = stations_.find(station);
    const std::vector<std::uint64_t> sorted = it->second.Sorted();
    // The 90th percentile: of 16 answers the second slowest, of fewer the slowest.
    const std::size_t at = (sorted.size() * 9 + 9) / 10 - 1;
    const std::uint64_t high = sorted[std::min(at, sorted.size() - 1)];
    // With replyUs 10000 and high 20000: 10000 + 20000 + 10000 + 50000 = 90000.
    const std::uint64_t need = replyUs + high + high / 2 + kMarginUs;
    // The ceiling is applied last, so it wins over a larger minimum.
    return std::min(std::max(need, minimumUs), ceilingUs);
}

std::vector<StationTiming> LineLearning::Stations(std::uint64_t replyUs, std::uint64_t minimumUs,
                                                  std::uint64_t ceilingUs) const {
    std::vector<StationTiming> out;
    for (const auto& [station, r] : stations_) {
        StationTiming t;
        t.station = station;
        t.answers = r.answers;
        t.heldUs = r.heldUs;
        const std::vector<std::uint64_t> sorted = r.Sorted();
        if (!sorted.empty()) {
            // An even count takes the lower middle: index 1 of 4.
            t.medianTurnaroundUs = sorted[(sorted.size() - 1) / 2];
            t.worstTurnaroundUs = sorted.back();
        }
        t.timeoutUs = TimeoutUs(station, replyUs, minimumUs, ceilingUs);
        out.push_back(t);
    }
    return out;
}

}  // namespace tqm
