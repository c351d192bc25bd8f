#pragma once

#include "serial/event_pump.h"
#include "serial/pcomm.h"
#include "serial/port_registry.h"
#include "serial/tick_clock.h"
#include "serial/timer.h"
#include "settings/settings_store.h"
#include "window/dialogs.h"

namespace tqm {

// Everything the main window's logic needs from the platform, one seam each. The GUI passes
// the Qt implementations, tests the virtual-time ones.
struct Platform {
    PComm& sio;
    TickClock& clock;
    EventPump& pump;
    Dialogs& dialogs;
    SettingsStore& settings;
    Timer& timerPCComm;  // the serial object's poll timer
    Timer& Timer1;       // the exchange's deadline timer, a detection scan's included
    // The numbered ports present now and their changes, which the port list follows while the
    // tool runs; null where the back-end's ports are fixed (most tests).
    PortRegistry* ports = nullptr;
    // The temperature trend's timers (定时读取, the throttled redraw); null: the window makes
    // its own.
    Timer* trendPoll = nullptr;
    Timer* trendRedraw = nullptr;
};

}  // namespace tqm
