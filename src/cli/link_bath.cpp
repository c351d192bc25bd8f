#include "cli/link_bath.h"

#include <algorithm>

namespace tqm {

namespace {
// A wait is listened in steps this long so an interruption is seen soon.
constexpr std::uint64_t kWaitStepUs = 50000;
}  // namespace

void RunBath(BathCalibration& bath, Link& link, LineClock& clock,
             const std::function<bool()>& interrupted) {
    bool stopped = false;
    const auto stopIfAsked = [&] {
        if (!stopped && interrupted && interrupted()) {
            stopped = true;
            bath.Stop();
        }
    };
    const auto nowMs = [&clock] { return clock.NowUs() / 1000; };
    for (;;) {
        stopIfAsked();
        const std::optional<BathStep> step = bath.Next(nowMs());
        if (!step)
            return;
        if (step->kind == BathStep::Kind::Request) {
            const Outcome o = link.Exchange(step->request, step->timeoutMs);
            // Stopped first, the modules end as stopped rather than as failed reads.
            if (o.kind == Outcome::Kind::Cancelled)
                stopIfAsked();
            bath.Take(o, nowMs());
            continue;
        }
        const std::uint64_t until = step->untilMs * 1000;
        for (std::uint64_t now = clock.NowUs(); now < until && !stopped; now = clock.NowUs()) {
            // A lost port is found by the next request; until then the wait is slept.
            if (!link.Listen(std::min(until - now, kWaitStepUs)))
                clock.SleepUs(std::min(until - now, kWaitStepUs));
            stopIfAsked();
        }
    }
}

}  // namespace tqm
