#pragma once

#include <cstdint>

namespace tqm {

// Milliseconds since some fixed start, wrapping at 2^32 like the system tick count.
class TickClock {
  public:
    virtual ~TickClock() = default;
    virtual std::uint32_t GetTickCount() = 0;
};

}  // namespace tqm
