// Makes the pictures of the calibration for the documentation: the window 校准 after a
// calibration of the simulator's module (reading 1.3 degrees high, with noise, in virtual time),
// grabbed from the X server it is shown on, and the certificate's page as the PDF lays it out
// (run it under xvfb-run; docs/make-calibration-png.sh does).
//
//   calibration_window_screenshot <window.png> <certificate.png>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <cstdio>

#include "app/startup/app_identity.h"
#include "app/widgets/artwork.h"
#include "app/windows/frm_calibration.h"
#include "app/windows/frm_main.h"
#include "calibration/certificate_pdf.h"
#include "mainwindow/main_window_logic.h"
#include "screenshot_desk.h"
#include "window/port_panel.h"
#include "window/request_cycle.h"

// Runs one calibration on a simulated module and writes two pictures of its outcome. The port is
// opened and the address set through the main window's logic, the calibration window is filled in
// on the same panel, and the shared scheduler is then stepped until the run ends. Only a finished
// run has a certificate, so the window is grabbed and the page painted after that. Each failure
// gives exit code 1.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr,
                     "usage: calibration_window_screenshot <window.png> <certificate.png>\n");
        return 1;
    }
    QApplication::setWindowIcon(tqm::AppIcon());

    tqm::ModuleConfig config;
    tqm::Ambient air;
    // Temperatures are in tenths of a degree: 231 is 23.1, the same as the reference of 23.10
    // typed below, and an error of 13 makes the module read about 24.4 before noise.
    air.tenths = 231;
    air.sensorErrorTenths = 13;
    air.noiseTenths = 1;
    config.ambient = air;
    config.seed = 3;
    tqm::testing::ScreenshotDesk desk(config);
    tqm::testing::SimulatedWorld& world = desk.world;

    int status = 0;
    {
        tqm::frmMain window(world.platform, tqm::AppIdentity::Configured());
        window.Load();
        window.logic().Click(QStringLiteral("cmdOpenPort"));
        window.logic().form().setText(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
        tqm::testing::AnsweringFileDialogs files;
        tqm::frmCalibration cal(window.pieces().calibration(), files);
        // The clock is a fixed start plus the scheduler's milliseconds, so the times shown do not
        // depend on the day the program is run.
        const qint64 start = QDateTime(QDate(2026, 3, 9), QTime(9, 30)).toMSecsSinceEpoch();
        cal.setWallClock(
            [&] { return QDateTime::fromMSecsSinceEpoch(start + qint64(world.sched.now())); });
        cal.referenceBox()->setValue(23.10);
        cal.instrumentBox()->setText(QStringLiteral("PT100-0042"));
        cal.operatorBox()->setText(QStringLiteral("王芳"));
        cal.ambientBox()->setValue(22.4);
        cal.humidityBox()->setValue(48);
        cal.referenceCertificateBox()->setText(QStringLiteral("NIM-2026-0815"));
        cal.customerBox()->setText(QStringLiteral("华东仪表厂"));
        cal.Start();
        // At most 6000 steps of 100 ms, ten virtual minutes, so a run that hangs still leaves the
        // loop.
        for (int i = 0; i < 6000 && cal.running(); ++i)
            world.sched.advance(100);
        // Catches a run that never started as well as one that did not finish; the certificate is
        // dereferenced further down.
        if (cal.certificate() == nullptr) {
            std::fprintf(stderr, "calibration_window_screenshot: the calibration did not end\n");
            return 1;
        }
        cal.resize(1240, 780);
        cal.show();
        const std::optional<QPixmap> shown = tqm::testing::GrabWhenShown(cal);
        if (!shown) {
            std::fprintf(stderr, "calibration_window_screenshot: the window was not shown\n");
            return 1;
        }
        const QPixmap& shot = *shown;
        // The page at twice the window's preview.
        QImage page(1190, 1684, QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so the paper has to be filled first.
        page.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter p(&page);
            tqm::PaintCertificate(p, *cal.certificate(), QRectF(0, 0, page.width(), page.height()));
        }
        if (shot.isNull() || !shot.save(args.at(1)) || !page.save(args.at(2))) {
            std::fprintf(stderr, "calibration_window_screenshot: cannot write the pictures\n");
            status = 1;
        }
        window.logic().Unload();
    }
    return status;
}
