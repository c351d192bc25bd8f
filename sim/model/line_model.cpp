#include "sim/model/line_model.h"

namespace tqm {

std::vector<std::uint64_t> AdapterModel::DeliveryUs(
    const std::vector<std::uint64_t>& wireUs) const {
    if (latencyMs == 0)
        return wireUs;
    const std::uint64_t holdUs = std::uint64_t{latencyMs} * 1000;
    std::vector<std::uint64_t> out(wireUs.size());
    std::size_t first = 0;
    while (first < wireUs.size()) {
        // A batch opens with the first byte held and closes at its timer or when it is full.
        const std::uint64_t timerUs = wireUs[first] + holdUs;
        std::size_t end = first;
        while (end < wireUs.size() && wireUs[end] < timerUs && end - first < kLatencyBatch)
            ++end;
        const std::uint64_t releaseUs = end - first == kLatencyBatch ? wireUs[end - 1] : timerUs;
        for (std::size_t i = first; i < end; ++i)
            out[i] = releaseUs;
        first = end;
    }
    return out;
}

std::uint32_t TurnaroundJitterMs(std::uint32_t seed, std::uint64_t n, std::uint32_t maxMs) {
    if (maxMs == 0)
        return 0;
    // splitmix64 of the seed and the reply's number.
    std::uint64_t z = (std::uint64_t{seed} << 32 ^ n) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z % (std::uint64_t{maxMs} + 1));
}

}  // namespace tqm
