#pragma once

#include <cstdint>
#include <functional>

#include "exchange/outcome.h"
#include "module/request.h"

namespace tqm {

// What a calibration drives: one request at a time and a wait. The window puts its request
// cycle and a timer behind it, the command line its link and clock, the tests virtual time.
// Neither call may run its continuation before it returns.
class CalibrationLine {
  public:
    virtual ~CalibrationLine() = default;
    virtual void Submit(const Request& request, std::uint32_t timeoutMs,
                        std::function<void(const Outcome&)> done) = 0;
    virtual void After(std::uint32_t ms, std::function<void()> then) = 0;
};

}  // namespace tqm
