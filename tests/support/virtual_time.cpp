/*
 * Runs queued callbacks in virtual time and drives repeating timers from them. Two maps describe
 * the same pending work: queue_ orders it by instant and id, and when_ finds an entry's instant
 * from its id, so an insert or removal must touch both. Time moves as work is run, and the
 * advancing calls then carry it on to their end. A timer keeps one id in the scheduler and
 * replaces it on each tick.
 */
#include "support/virtual_time.h"

#include <limits>

namespace tqm::testing {

VirtualScheduler::Id VirtualScheduler::schedule(std::uint64_t at, std::function<void()> fn) {
    if (at < now_)
        at = now_;
    // Ids start at 1, which leaves 0 free to mean no work: VirtualTimer keeps 0 in pending_ and
    // may cancel it without effect.
    const Id id = ++lastId_;
    queue_.emplace(std::make_pair(at, id), std::move(fn));
    when_.emplace(id, at);
    return id;
}

void VirtualScheduler::cancel(Id id) {
    auto it = when_.find(id);
    if (it == when_.end())
        return;
    queue_.erase(std::make_pair(it->second, id));
    when_.erase(it);
}

bool VirtualScheduler::pending(Id id) const {
    return when_.count(id) != 0;
}

std::uint64_t VirtualScheduler::nextDue() const {
    return queue_.empty() ? std::numeric_limits<std::uint64_t>::max() : queue_.begin()->first.first;
}

bool VirtualScheduler::runOne(std::uint64_t limit) {
    if (queue_.empty())
        return false;
    auto it = queue_.begin();
    if (it->first.first > limit)
        return false;
    // Take the work out before running it: it may schedule, cancel or run nested work.
    auto fn = std::move(it->second);
    if (it->first.first > now_)
        now_ = it->first.first;
    when_.erase(it->first.second);
    queue_.erase(it);
    fn();
    return true;
}

void VirtualScheduler::advance(std::uint64_t ms) {
    const std::uint64_t end = now_ + ms;
    while (runOne(end)) {
    }
    now_ = end;
}

bool VirtualScheduler::advanceUntil(const std::function<bool()>& pred, std::uint64_t maxMs) {
    const std::uint64_t end = now_ + maxMs;
    if (pred())
        return true;
    while (runOne(end)) {
        if (pred())
            return true;
    }
    now_ = end;
    return pred();
}

void VirtualScheduler::runDue() {
    while (runOne(now_)) {
    }
}

VirtualTimer::~VirtualTimer() {
    // The queued callback captures this, so it has to leave the queue before the timer is gone.
    s_.cancel(pending_);
}

void VirtualTimer::arm() {
    s_.cancel(pending_);
    pending_ = 0;
    if (enabled_ && interval_ > 0) {
        dueAt_ = s_.now() + static_cast<std::uint64_t>(interval_);
        pending_ = s_.schedule(dueAt_, [this] { fire(); });
    }
}

void VirtualTimer::fire() {
    pending_ = 0;
    ++ticks_;
    // The next tick is counted from this one; listeners may disable or re-arm it.
    arm();
    Tick.raise();
}

void VirtualTimer::setEnabled(bool on) {
    if (on == enabled_)
        return;
    enabled_ = on;
    arm();
}

void VirtualTimer::setInterval(int ms) {
    interval_ = ms;
    // A new interval restarts the wait from now; a disabled timer only remembers it.
    if (enabled_)
        arm();
}

std::uint64_t VirtualTimer::nextTickAt() const {
    if (pending_ == 0 || !s_.pending(pending_))
        return std::numeric_limits<std::uint64_t>::max();
    return dueAt_;
}

}  // namespace tqm::testing
