#pragma once

#include <cstdint>

namespace tqm {

// Microseconds that `chars` characters of `bitsPerByte` bits each take on a line at `baud`,
// rounded up (a receiver has a character only once its last bit is in). The one place a
// character's time is worked out: 1042 us for 8N1 at 9600 baud, 1146 for 8E1. A rate of 0 or
// less counts as 50 baud, the slowest a port offers.
constexpr std::uint64_t LineTimeUs(std::uint64_t chars, int bitsPerByte, std::int64_t baud) {
    const std::uint64_t b = baud > 0 ? static_cast<std::uint64_t>(baud) : 50U;
    return (chars * static_cast<std::uint64_t>(bitsPerByte) * 1000000U + b - 1) / b;
}

}  // namespace tqm
