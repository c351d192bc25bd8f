// Makes the picture of the trend window for the documentation: the main window and its trend
// over the simulator's module model, auto-sending once a second for an hour of virtual time
// (with two minutes of sensor error in the middle), grabbed from the X server it is shown on
// (run it under xvfb-run; docs/make-trend-window-png.sh does).
//
//   trend_window_screenshot <output.png>
#include <QApplication>
#include <QScreen>
#include <cstdio>

#include "app/startup/app_identity.h"
#include "app/widgets/artwork.h"
#include "app/windows/frm_main.h"
#include "app/windows/frm_trend.h"
#include "screenshot_desk.h"
#include "window/port_panel.h"
#include "window/trend_feed.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: trend_window_screenshot <output.png>\n");
        return 1;
    }
    QApplication::setWindowIcon(tqm::AppIcon());

    tqm::ModuleConfig config;
    config.autoSend = true;
    config.intervalS = 1;
    config.seed = 3;
    tqm::testing::ScreenshotDesk desk(config);
    tqm::testing::SimulatedWorld& world = desk.world;
    tqm::ModuleModel& module = desk.module;

    int status = 0;
    {
        tqm::frmMain window(world.platform, tqm::AppIdentity::Configured());
        // 09:00 on a working day, plus virtual time.
        const qint64 start = QDateTime(QDate(2026, 3, 9), QTime(9, 0)).toMSecsSinceEpoch();
        window.trendFeed().setWallClock([&] { return start + qint64(world.sched.now()); });
        window.Load();
        window.logic().Click(QStringLiteral("cmdOpenPort"));
        world.sched.advance(35 * 60 * 1000);
        module.Faults().sensorError = true;
        world.sched.advance(2 * 60 * 1000);
        module.Faults().sensorError = false;
        world.sched.advance(23 * 60 * 1000);

        tqm::frmTrend& trend = window.ShowTrend();
        trend.setSpanIndex(2);  // 1 小时
        // Larger than where it opens beside the main window, and all of it on the screen the
        // picture is grabbed from.
        trend.setGeometry(QRect(trend.screen()->availableGeometry().topLeft(), QSize(900, 520)));
        const std::optional<QPixmap> shown =
            tqm::testing::GrabWhenShown(trend, [&trend] { trend.Redraw(); });
        if (!shown) {
            std::fprintf(stderr, "trend_window_screenshot: the window was not shown\n");
            return 1;
        }
        const QPixmap& shot = *shown;
        if (shot.isNull() || !shot.save(args.at(1))) {
            std::fprintf(stderr, "trend_window_screenshot: cannot write %s\n",
                         qPrintable(args.at(1)));
            status = 1;
        } else {
            std::printf("%s: %dx%d, %zu samples\n", qPrintable(args.at(1)), shot.width(),
                        shot.height(), window.trendFeed().model().size());
        }
        window.logic().Unload();
    }
    return status;
}
