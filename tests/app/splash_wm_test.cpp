// The start-up on a real X server (Xvfb) under a real window manager, which the offscreen tests
// cannot show: a window manager decides which window is active when the "未发现串口!" box of
// tick 15 closes, and may hand activation back to the splash. The splash must still close at
// tick 20, and the main window must stay. The splash's ticks and the ports are virtual; the
// windows, the message box and the window manager are real, and every wait on them is a bounded
// wait for a condition, never a measured time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

#include "app/platform/qt_dialogs.h"
#include "app/windows/frm_main.h"
#include "app/windows/frm_splash.h"
#include "app/windows/frm_trend.h"
#include "app_world.h"
#include "support/private_config_home.h"

namespace tqm::testing {
namespace {

// The window manager this run started, named for the test's messages.
QString g_windowManager;

// The program on virtual time, as in AppWorld, but with real message boxes, so the window
// manager manages the box of tick 15 like any other window.
struct WmWorld : VirtualSeams {
    VirtualTimer splashTimer{sched};
    SimulatedPorts ports{sched};
    RecordingOpener opener;
    AppIdentity identity{QString(), QStringLiteral("/usr/share/doc/tqm8lk/README.html")};
    QtDialogs realDialogs;
    Platform platform{ports,           clock,        pump,   realDialogs, settings,
                      files,           timerPCComm,  timer1, trendPoll,   trendRedraw,
                      calibrationPace, recordsRetry, nullptr};
    std::unique_ptr<Module1> module;

    ~WmWorld() {
        module.reset();
        AppWorld::DeleteClosedWindows();
    }
    frmSplash* splash() const { return module->splash(); }
    frmMain* mainWindow() const { return module->mainWindow(); }
    bool splashShown() const { return splash() != nullptr && splash()->isVisible(); }
};

// Presses OK on the modal box as a user does, once the window manager has made it the active
// window. A window manager whose focus follows the pointer never activates it (the pointer rests
// on the splash): then the box is closed once it has been on the screen for 20 polls.
class BoxCloser : public QObject {
  public:
    BoxCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    int closed = 0;

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            polls_ = 0;
            return;
        }
        if (!box->isActiveWindow() && ++polls_ < 20)
            return;
        ++closed;
        QTest::keyClick(box, Qt::Key_Return);
    }
    QTimer timer_;
    int polls_ = 0;
};

// Lets the X server and the window manager catch up: waits, bounded, until `window` is the
// active window; whatever was activated on the way has been reported by then.
bool SettleOn(QWidget* window) {
    const bool active = QTest::qWaitFor([window] { return window->isActiveWindow(); }, 5000);
    QCoreApplication::processEvents();
    return active;
}

class SplashUnderWindowManager : public ::testing::TestWithParam<bool> {};

TEST_P(SplashUnderWindowManager, SplashClosesAtTick20AndTheMainWindowStays) {
    const bool portsFound = GetParam();
    SCOPED_TRACE(g_windowManager.toStdString());
    WmWorld w;
    if (portsFound)
        w.ports.addPort(3, QStringLiteral("/dev/ttySIM3"));
    BoxCloser closer;

    w.module = std::make_unique<Module1>(w.platform, w.splashTimer, w.opener, w.identity);
    w.module->Main();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.splash()));
    QCoreApplication::processEvents();

    // Ticks 1 ... 15: the main window comes at the 15th, after the box when there is one.
    for (int tick = 1; tick <= 15; ++tick) {
        w.sched.advance(100);
        QCoreApplication::processEvents();
    }
    ASSERT_NE(w.mainWindow(), nullptr);
    EXPECT_EQ(closer.closed, portsFound ? 0 : 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.mainWindow()));
    // The window manager activates the new main window; what it activated after the box closed
    // has been reported by then.
    EXPECT_TRUE(SettleOn(w.mainWindow()));
    EXPECT_TRUE(w.splashShown());

    // Ticks 16 ... 20: the splash unloads at the 20th, whatever was activated meanwhile.
    for (int tick = 16; tick <= 20; ++tick) {
        w.sched.advance(100);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(w.splashShown()) << "the splash stays over the main window";
    EXPECT_FALSE(w.splashTimer.enabled());
    AppWorld::DeleteClosedWindows();
    EXPECT_EQ(w.splash(), nullptr);
    ASSERT_NE(w.mainWindow(), nullptr);
    EXPECT_TRUE(w.mainWindow()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Startup, SplashUnderWindowManager, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "PortsFound" : "NoPortFound");
                         });

// The trend window (F11) opens wholly inside the available screen under a window manager too,
// whose decorations and placement the offscreen tests do not have: beside a main window in the
// middle, and beside one at the screen's right edge.
TEST(TrendUnderWindowManager, OpensWhollyInsideTheAvailableScreen) {
    SCOPED_TRACE(g_windowManager.toStdString());
    for (const bool atRightEdge : {false, true}) {
        SCOPED_TRACE(atRightEdge ? "main window at the right edge" : "main window centred");
        WmWorld w;
        w.ports.addPort(3, QStringLiteral("/dev/ttySIM3"));
        auto main = std::make_unique<frmMain>(w.platform, w.identity);
        main->Load();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        SettleOn(main.get());
        const QRect avail = main->screen()->availableGeometry();
        if (atRightEdge) {
            main->move(avail.right() - main->frameGeometry().width() + 1, avail.top() + 40);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return main->frameGeometry().right() >= avail.right() - 2; }, 5000));
        }
        frmTrend& trend = main->ShowTrend();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&trend));
        // The window manager has framed and placed it once it is the active window.
        SettleOn(&trend);
        const QRect placed = trend.frameGeometry();
        EXPECT_TRUE(avail.contains(placed))
            << "screen " << avail.width() << "x" << avail.height() << ", trend at " << placed.x()
            << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        main.reset();
        AppWorld::DeleteClosedWindows();
    }
}

// An X server and a window manager of this run only.
class Desktop {
  public:
    ~Desktop() {
        for (QProcess* p : {&wm_, &x_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Starts Xvfb on a free display and the window manager on it; false, with the reason in
    // *error, when either cannot be started.
    bool start(const QString& windowManager, QString* error) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString wm = QStandardPaths::findExecutable(windowManager);
        if (xvfb.isEmpty() || wm.isEmpty()) {
            *error = QStringLiteral("Xvfb or %1 is not installed (test.sh installs both)")
                         .arg(windowManager);
            return false;
        }
        // -displayfd: the server picks a free display and writes its number once it is ready.
        x_.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
        QByteArray xOut;
        if (!ReadUntil(x_, xOut, "\n")) {
            *error = QStringLiteral("Xvfb did not start: ") + x_.readAllStandardError();
            return false;
        }
        qputenv("DISPLAY", ":" + xOut.trimmed());

        QStringList args;
        if (windowManager == QLatin1String("openbox")) {
            args << QStringLiteral("--sm-disable");
        } else if (windowManager == QLatin1String("twm")) {
            // twm lets the user drag out a new window's place unless told to place it itself;
            // its focus follows the pointer, which Xvfb leaves at the screen's centre.
            QFile rc(dir_.filePath(QStringLiteral("twmrc")));
            if (!dir_.isValid() || !rc.open(QIODevice::WriteOnly)) {
                *error = QStringLiteral("cannot write the twm configuration");
                return false;
            }
            // Its default fonts come with xfonts-base; the server's built-in "fixed" serves.
            rc.write("RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n");
            for (const char* use :
                 {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
                rc.write(QByteArray(use) + " \"fixed\"\n");
            rc.close();
            args << QStringLiteral("-f") << rc.fileName();
            // One charset: no warning for every charset the built-in font lacks.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
            wm_.setProcessEnvironment(env);
        }
        wm_.setProcessChannelMode(QProcess::ForwardedChannels);
        wm_.start(wm, args);
        if (!wm_.waitForStarted(20000) || !WaitForWindowManager(xOut.trimmed())) {
            *error = windowManager + QStringLiteral(" did not start managing the screen");
            return false;
        }
        return true;
    }

  private:
    // Waits, bounded (20 s), until a window manager holds the root window's substructure
    // redirection (only a window manager asks for it), as the root's event masks tell.
    bool WaitForWindowManager(const QByteArray& display) {
        xcb_connection_t* c = xcb_connect((":" + display).constData(), nullptr);
        bool managed = false;
        if (xcb_connection_has_error(c) == 0) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            for (int i = 0; i < 200 && !managed && wm_.state() == QProcess::Running; ++i) {
                xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
                managed = a != nullptr &&
                          (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
                free(a);
                if (!managed)
                    wm_.waitForFinished(100);  // the window manager's start-up goes on meanwhile
            }
        }
        xcb_disconnect(c);
        return managed;
    }

    // Reads the process's output until it holds `text`; bounded (20 s), no event loop needed.
    static bool ReadUntil(QProcess& p, QByteArray& out, const char* text) {
        for (int i = 0; i < 200 && !out.contains(text); ++i) {
            if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
                return false;
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        return out.contains(text);
    }

    QTemporaryDir dir_;
    QProcess x_;
    QProcess wm_;
};

}  // namespace
}  // namespace tqm::testing

// The window manager comes from TQM8LK_TEST_WM (openbox unless set).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tqm::testing::PrivateConfigHome config;
    if (!config.ok())
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QByteArray wm = qgetenv("TQM8LK_TEST_WM");
    if (wm.isEmpty())
        wm = "openbox";
    tqm::testing::g_windowManager = QString::fromLocal8Bit(wm);

    // Started before the application, which connects to its display.
    tqm::testing::Desktop desktop;
    QString error;
    if (!desktop.start(tqm::testing::g_windowManager, &error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
