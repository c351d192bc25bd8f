#pragma once

#include <QString>
#include <memory>

#include "config/frm_main_logic.h"
#include "config/platform.h"
#include "support/fakes.h"
#include "support/virtual_time.h"
#include "window_fake_ports.h"

namespace tqm::testing {

// The main window's logic on virtual time, fake ports, a message-box recorder and settings in
// memory. The window is made on demand so a test can prepare ports and settings first.
struct WindowWorld {
    VirtualScheduler sched;
    VirtualClock clock{sched};
    VirtualPump pump{sched};
    RecordingDialogs dialogs;
    MemorySettings settings;
    VirtualTimer timerPCComm{sched};
    VirtualTimer timer1{sched};
    WindowFakePorts ports{sched};
    Platform platform{ports, clock, pump, dialogs, settings, timerPCComm, timer1};
    std::unique_ptr<frmMainLogic> window;

    frmMainLogic& make() {
        window = std::make_unique<frmMainLogic>(platform);
        return *window;
    }
    frmMainLogic& load() {
        make().Load();
        return *window;
    }
    FormState& form() { return window->form(); }
    QString monitor() const { return window->form().text(QStringLiteral("txtMonitor")); }
    bool logged(const QString& text) const { return monitor().contains(text); }
};

}  // namespace tqm::testing
