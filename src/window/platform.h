#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "serial/event_pump.h"
#include "serial/pcomm.h"
#include "serial/port_registry.h"
#include "serial/tick_clock.h"
#include "serial/timer.h"
#include "settings/settings_store.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"

namespace tqm {

// Everything the main window's logic needs from the platform, one seam each. The GUI passes
// the Qt implementations (QtPlatform), tests the virtual-time ones (tests/support). Outside it:
// the splash's timer and the link opener (the start-up's, src/app/startup/startup.h) and the
// command line's clock (src/cli/line_clock.h), which the main window does not use.
struct Platform {
    PComm& sio;
    TickClock& clock;
    EventPump& pump;
    Dialogs& dialogs;
    SettingsStore& settings;
    FileDialogs& files;  // the save and open dialogs of the monitor, trend, profiles and records
    Timer& timerPCComm;  // the serial object's poll timer
    Timer& Timer1;       // the exchange's deadline timer, a detection scan's included
    Timer& trendPoll;    // 定时读取: the trend's timed reads
    Timer& trendRedraw;  // the trend window's throttled redraw
    Timer& calibrationPace;  // the calibration window's readings
    Timer& recordsRetry;     // records waiting for the server are sent again on it
    // The numbered ports present now and their changes, which the port list follows while the
    // tool runs; null where the back-end's ports are fixed (most tests).
    PortRegistry* ports = nullptr;
    // A USB adapter's latency timer in milliseconds for a device path (AdapterLatencyMs), shown
    // in the port list's tool tips; unset where the ports are no system's (most tests).
    std::function<std::optional<int>(const QString& device)> adapterLatencyMs{};
};

}  // namespace tqm
