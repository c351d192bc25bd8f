#pragma once

#include <functional>

#include "calibration/calibration_line.h"
#include "cli/link.h"

namespace tqm {

// A calibration on the command line's link: each request and each wait is kept until Run
// takes it, so the calibration's continuations run one after another, never inside each other.
class LinkCalibrationLine : public CalibrationLine {
  public:
    LinkCalibrationLine(Link& link, LineClock& clock) : link_(link), clock_(clock) {}

    void Submit(const Request& request, std::uint32_t timeoutMs,
                std::function<void(const Outcome&)> done) override;
    void After(std::uint32_t ms, std::function<void()> then) override;

    // Runs what is pending until nothing is. `interrupted` is asked between steps and during
    // waits; when it says so, `stop` is called once (the calibration then ends at its next
    // step), before the outcome of a request the interruption ended is handed on.
    void Run(const std::function<bool()>& interrupted = {}, const std::function<void()>& stop = {});

  private:
    Link& link_;
    LineClock& clock_;
    std::function<void()> pending_;
    std::function<void()> stopOnce_;  // while Run runs
};

}  // namespace tqm
