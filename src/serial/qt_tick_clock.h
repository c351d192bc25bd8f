#pragma once

#include <chrono>
#include <cstdint>

#include "serial/tick_clock.h"

namespace tqm {

// Milliseconds of the monotonic clock, cut to 32 bits: wraps like the system tick count and
// never jumps when the wall clock is set.
class QtTickClock : public TickClock {
  public:
    std::uint32_t GetTickCount() override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
    }
};

}  // namespace tqm
