#pragma once

#include "serial/event.h"

namespace tqm {

// A window timer as the tool uses it: enabled flag, interval, and ordered tick listeners.
// Enabling a disabled timer starts a full interval; changing the interval of an enabled timer
// starts a full interval of the new length; a tick leaves the timer enabled unless a listener
// disables it, and the next tick then follows one interval after this one.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;

    // Listeners run in connection order.
    Event<> Tick;
};

}  // namespace tqm
