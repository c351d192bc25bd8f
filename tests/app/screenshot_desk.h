#pragma once

// What the programs that make the documentation's pictures share: the simulator's module model
// on port 1 of a simulated world whose settings open COM1 at 9600 baud, and a window grabbed
// from the X server once it is shown (run them under xvfb-run; docs/screenshot-common.sh does it
// for docs/make-*-png.sh).
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <functional>
#include <optional>

#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"
#include "window/platform.h"

namespace tqm::testing {

struct ScreenshotDesk {
    explicit ScreenshotDesk(const ModuleConfig& config) : module(config, 0) {
        world.ports.addPort(1);
        world.ports.attach(1, module);
        world.settings.values[QStringLiteral("Config/ComPort")] = QStringLiteral("1");
        world.settings.values[QStringLiteral("Config/Baudrate")] = QStringLiteral("5");
    }
    ~ScreenshotDesk() { world.ports.detach(1); }
    ScreenshotDesk(const ScreenshotDesk&) = delete;
    ScreenshotDesk& operator=(const ScreenshotDesk&) = delete;

    SimulatedWorld world;
    ModuleModel module;
};

// Waits until `window` is on the screen, lets `whenShown` finish its drawing, raises it and grabs
// it from its screen; nullopt when it was never shown.
inline std::optional<QPixmap> GrabWhenShown(QWidget& window,
                                            const std::function<void()>& whenShown = {}) {
    if (!QTest::qWaitForWindowExposed(&window))
        return std::nullopt;
    if (whenShown)
        whenShown();
    window.activateWindow();
    QTest::qWait(300);
    return window.screen()->grabWindow(window.winId());
}

}  // namespace tqm::testing
