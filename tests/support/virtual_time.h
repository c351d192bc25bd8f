#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "serial/event_pump.h"
#include "serial/tick_clock.h"
#include "serial/timer.h"

namespace tqm::testing {

// Owns virtual time. Work is scheduled at an instant; advance() runs everything due, in time
// order and, at one instant, in the order it was scheduled. Nothing ever sleeps.
class VirtualScheduler {
  public:
    using Id = std::uint64_t;

    std::uint64_t now() const { return now_; }
    Id schedule(std::uint64_t at, std::function<void()> fn);
    Id scheduleIn(std::uint64_t ms, std::function<void()> fn) {
        return schedule(now_ + ms, std::move(fn));
    }
    void cancel(Id id);
    bool pending(Id id) const;

    // Moves time forward by ms, running whatever falls due on the way (also work scheduled by
    // that work). Time ends exactly at now() + ms.
    void advance(std::uint64_t ms);
    // Advances until pred() holds (checked after each piece of work) or maxMs have passed.
    // Returns whether pred() held.
    bool advanceUntil(const std::function<bool()>& pred, std::uint64_t maxMs);
    // Runs the work due at the current instant without moving time.
    void runDue();
    // Instant of the next piece of work; UINT64_MAX when there is none.
    std::uint64_t nextDue() const;

  private:
    bool runOne(std::uint64_t limit);
    std::map<std::pair<std::uint64_t, Id>, std::function<void()>> queue_;
    std::map<Id, std::uint64_t> when_;
    std::uint64_t now_ = 0;
    Id lastId_ = 0;
};

// The 32-bit millisecond tick count: start + virtual now, wrapping like the system's.
class VirtualClock : public TickClock {
  public:
    explicit VirtualClock(VirtualScheduler& s, std::uint32_t start = 0) : s_(s), start_(start) {}
    std::uint32_t GetTickCount() override {
        return static_cast<std::uint32_t>(start_ + static_cast<std::uint32_t>(s_.now()));
    }

  private:
    VirtualScheduler& s_;
    std::uint32_t start_;
};

// A window timer in virtual time. Interval 0 never ticks (as a window timer with interval 0).
class VirtualTimer : public Timer {
  public:
    explicit VirtualTimer(VirtualScheduler& s, int intervalMs = 0) : s_(s), interval_(intervalMs) {}
    ~VirtualTimer() override;
    void setEnabled(bool on) override;
    bool enabled() const override { return enabled_; }
    void setInterval(int ms) override;
    int interval() const override { return interval_; }
    // Instant of the next tick, UINT64_MAX when none is due.
    std::uint64_t nextTickAt() const;
    std::uint64_t ticks() const { return ticks_; }

  private:
    void arm();
    void fire();
    VirtualScheduler& s_;
    int interval_;
    bool enabled_ = false;
    VirtualScheduler::Id pending_ = 0;
    std::uint64_t dueAt_ = 0;
    std::uint64_t ticks_ = 0;
};

// Processing pending events inside a handler runs what is due at this very instant.
class VirtualPump : public EventPump {
  public:
    explicit VirtualPump(VirtualScheduler& s) : s_(s) {}
    void ProcessEvents() override {
        ++calls_;
        s_.runDue();
    }
    int calls() const { return calls_; }

  private:
    VirtualScheduler& s_;
    int calls_ = 0;
};

}  // namespace tqm::testing
