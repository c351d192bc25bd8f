#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace tqm {

// The command line's clock: microseconds since a fixed start, and a wait. The real one is the
// steady clock; the tests' one advances virtual time, so every wait is exact and instant.
class LineClock {
  public:
    virtual ~LineClock() = default;
    virtual std::uint64_t NowUs() = 0;
    virtual void SleepUs(std::uint64_t us) = 0;
};

class SteadyLineClock : public LineClock {
  public:
    std::uint64_t NowUs() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start_)
                                              .count());
    }
    void SleepUs(std::uint64_t us) override {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace tqm
