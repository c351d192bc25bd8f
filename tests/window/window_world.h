#pragma once

#include <QString>
#include <memory>

#include "mainwindow/main_window_logic.h"
#include "support/fakes.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"
#include "window/platform.h"
#include "window/port_panel.h"

namespace tqm::testing {

// The main window's logic on virtual time, simulated ports, a message-box recorder and
// settings in memory, built as the program builds it (MainWindowLogic). The window is made on
// demand so a test can prepare ports and settings first; `window` is its port panel.
struct WindowWorld : SimulatedWorld {
    std::unique_ptr<MainWindowLogic> main;
    frmMainLogic* window = nullptr;

    // The ports report arriving bytes, as QSerialPort does in the tool.
    WindowWorld() { ports.setNotifying(true); }

    frmMainLogic& make() {
        main = std::make_unique<MainWindowLogic>(platform);
        window = &main->window();
        return *window;
    }
    frmMainLogic& load() {
        make().Load();
        return *window;
    }
    FormState& form() { return window->form(); }
    QString monitor() const { return window->form().text(QStringLiteral("txtMonitor")); }

    // Bytes on the line towards the PC from virtual instant atMs on, at the port's speed.
    void arriveAt(int port, const Bytes& bytes, std::uint64_t atMs) {
        ports.injectNoise(port, bytes, atMs - sched.now());
    }
};

}  // namespace tqm::testing
