#pragma once

#include "support/fakes.h"
#include "support/virtual_time.h"
#include "window/platform.h"

namespace tqm::testing {

// The main window's platform in virtual time, all but the serial back-end, which each test
// world chooses (simulated ports with a module, or a fake port of its own). Derive a world from
// it and build its Platform with on(ports).
struct VirtualSeams {
    VirtualScheduler sched;
    VirtualClock clock{sched};
    VirtualPump pump{sched};
    RecordingDialogs dialogs;
    MemorySettings settings;
    VirtualTimer timerPCComm{sched};
    VirtualTimer timer1{sched};
    VirtualTimer trendPoll{sched};
    VirtualTimer trendRedraw{sched};
    VirtualTimer calibrationPace{sched};
    VirtualTimer recordsRetry{sched};
    // Every save and open dialog cancelled unless a test answers it.
    AnsweringFileDialogs files;

    // ports: the port registry the port list follows, none for a fixed set of ports.
    Platform on(PComm& sio, PortRegistry* ports = nullptr) {
        return Platform{sio,         clock,  pump,      dialogs,     settings,        files,
                        timerPCComm, timer1, trendPoll, trendRedraw, calibrationPace, recordsRetry,
                        ports};
    }
};

}  // namespace tqm::testing
