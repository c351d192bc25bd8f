#pragma once

#include "serial/qt_timer.h"

namespace tqm::testing {

// The main window's timers beside its poll and deadline timers, as Qt timers, for the tests that
// run the window on a real line and the event loop (the program's QtPlatform has the same).
struct QtWindowTimers {
    QtTimer trendPoll;
    QtTimer trendRedraw;
    QtTimer calibrationPace;
    QtTimer recordsRetry;
};

}  // namespace tqm::testing
