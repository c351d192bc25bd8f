// Makes the picture of the bus window for the documentation: the main window over the simulator's
// module model with five modules on one line (two of them on address 7, one at 19200 8O1), the
// survey of every setting run in virtual time, and the bus window with its table, grabbed from
// the X server it is shown on (run it under xvfb-run; docs/make-bus-window-png.sh does).
//
//   bus_window_screenshot <output.png>
#include <QApplication>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/startup/app_identity.h"
#include "app/widgets/artwork.h"
#include "app/windows/frm_bus.h"
#include "app/windows/frm_main.h"
#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"
#include "window/platform.h"
#include "window/port_panel.h"
#include "window/survey_panel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bus_window_screenshot <output.png>\n");
        return 1;
    }
    QApplication::setWindowIcon(tqm::AppIcon());

    tqm::testing::SimulatedWorld world;
    world.ports.addPort(1);
    struct Module {
        std::uint8_t address;
        std::uint32_t seed;
        std::uint32_t turnaroundMs;
        tqm::LineSettings line;
    };
    const Module line[] = {
        {1, 11, 5, {}},
        {7, 71, 5, {}},
        {7, 72, 6, {}},
        {20, 21, 5, {}},
        {30, 31, 5, tqm::LineSettings{19200, tqm::ModuleParity::Odd, 1, 8}},
        {33, 34, 5, {}},
    };
    std::vector<std::unique_ptr<tqm::ModuleModel>> modules;
    for (const Module& m : line) {
        tqm::ModuleConfig c;
        c.address = m.address;
        c.seed = m.seed;
        c.turnaroundMs = m.turnaroundMs;
        c.line = m.line;
        modules.push_back(std::make_unique<tqm::ModuleModel>(c, 0));
        world.ports.join(1, *modules.back());
    }
    world.settings.values[QStringLiteral("Config/ComPort")] = QStringLiteral("1");
    world.settings.values[QStringLiteral("Config/Baudrate")] = QStringLiteral("5");

    int status = 0;
    {
        tqm::frmMain window(world.platform, tqm::AppIdentity::Configured());
        window.Load();
        window.setExtendedView(true);
        tqm::frmBus& bus = window.ShowBus();
        // Larger than it opens, and all of it on the screen the picture is grabbed from.
        bus.setGeometry(
            QRect(bus.screen()->availableGeometry().topLeft() + QPoint(20, 20), QSize(860, 400)));
        if (!window.survey().Start()) {
            std::fprintf(stderr, "bus_window_screenshot: the survey did not start\n");
            return 1;
        }
        world.sched.advanceUntil([&] { return !window.survey().running(); }, 600000);
        bus.table()->selectRow(3);
        if (!QTest::qWaitForWindowExposed(&bus)) {
            std::fprintf(stderr, "bus_window_screenshot: the window was not shown\n");
            return 1;
        }
        bus.activateWindow();
        QTest::qWait(300);
        const QPixmap shot = bus.screen()->grabWindow(bus.winId());
        if (shot.isNull() || !shot.save(args.at(1))) {
            std::fprintf(stderr, "bus_window_screenshot: cannot write %s\n",
                         qPrintable(args.at(1)));
            status = 1;
        } else {
            std::printf("%s: %dx%d, %d rows, %d requests\n", qPrintable(args.at(1)), shot.width(),
                        shot.height(), bus.table()->rowCount(), window.survey().stepsSent());
        }
        window.logic().Unload();
    }
    world.ports.detach(1);
    return status;
}
