#pragma once

#include <QString>

#include "mainwindow/main_window_logic.h"
#include "support/simulated_world.h"
#include "window/port_panel.h"

namespace tqm::fuzz {

// The main window's logic over a simulated COM1, in virtual time: where the harnesses that
// drive the window through its port start from.
struct WindowOnCom1 : testing::SimulatedWorld {
    static constexpr int kPort = 1;
    MainWindowLogic main{platform};
    frmMainLogic& window = main.window();

    // Puts COM1 on the desk, loads the window and opens the port from its panel at 115200 baud,
    // as a user does; whether the port is open.
    bool open() {
        ports.addPort(kPort);
        window.Load();
        FormState& form = window.form();
        form.UserPicked(QStringLiteral("ComboPort"), 0);
        form.UserPicked(QStringLiteral("Combt"),
                        int(form.items(QStringLiteral("Combt")).indexOf("115200")));
        window.Click(QStringLiteral("cmdOpenPort"));
        return window.oComm() && window.oComm()->PortOpen();
    }
};

}  // namespace tqm::fuzz
