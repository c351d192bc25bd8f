#include "cli/link_calibration_line.h"

#include <algorithm>
#include <utility>

namespace tqm {

namespace {
// A wait is slept in steps this long so an interruption is seen soon.
constexpr std::uint64_t kWaitStepUs = 50000;
}  // namespace

void LinkCalibrationLine::Submit(const Request& request, std::uint32_t timeoutMs,
                                 std::function<void(const Outcome&)> done) {
    pending_ = [this, request, timeoutMs, done = std::move(done)] {
        const Outcome o = link_.Exchange(request, timeoutMs);
        // Stopped first, the calibration ends as stopped rather than as a failed read.
        if (o.kind == Outcome::Kind::Cancelled && link_.interrupted() && stopOnce_)
            stopOnce_();
        done(o);
    };
}

void LinkCalibrationLine::After(std::uint32_t ms, std::function<void()> then) {
    const std::uint64_t until = clock_.NowUs() + std::uint64_t{ms} * 1000;
    pending_ = [this, until, then = std::move(then)] {
        // Listening rather than sleeping: what the module sends by itself meanwhile is taken
        // off the line and never mistaken for the next reply.
        // Listen returns at once when interrupted: the wait ends there too.
        for (std::uint64_t now = clock_.NowUs(); now < until && !link_.interrupted();
             now = clock_.NowUs()) {
            if (!link_.Listen(std::min(until - now, kWaitStepUs)))
                break;
        }
        then();
    };
}

void LinkCalibrationLine::Run(const std::function<bool()>& interrupted,
                              const std::function<void()>& stop) {
    bool stopped = false;
    stopOnce_ = [&stopped, &stop] {
        if (stopped)
            return;
        stopped = true;
        if (stop)
            stop();
    };
    while (pending_) {
        if (interrupted && interrupted())
            stopOnce_();
        std::function<void()> step = std::move(pending_);
        pending_ = nullptr;
        step();
    }
    stopOnce_ = nullptr;
}

}  // namespace tqm
