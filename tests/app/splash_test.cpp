#include <gtest/gtest.h>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <utility>

#include "app/startup/app_identity.h"
#include "app/widgets/artwork.h"
#include "app/widgets/twips.h"
#include "app/windows/frm_main.h"
#include "app/windows/frm_splash.h"
#include "app_world.h"
#include "window/port_panel.h"

namespace tqm::testing {
namespace {

class SplashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        w.ports.addPort(3, QStringLiteral("/dev/ttySIM3"));
        w.start();
    }
    frmSplash* splash() const { return w.module->splash(); }
    frmMain* mainWindow() const { return w.module->mainWindow(); }
    bool splashShown() const { return splash() != nullptr && splash()->isVisible(); }

    static void press(QWidget* target, QPoint pos) {
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, pos);
    }
    static void moveOver(QWidget* target, QPoint pos) {
        QMouseEvent move(QEvent::MouseMove, pos, target->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    }

    AppWorld w;
};

TEST_F(SplashTest, MainWindowAtTick15AndSplashGoneAtTick20) {
    ASSERT_TRUE(splashShown());
    EXPECT_TRUE(w.module->ShowSplash);
    EXPECT_TRUE(w.splashTimer.enabled());
    EXPECT_EQ(w.splashTimer.interval(), 100);

    w.sched.advance(1499);
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_EQ(splash()->logic().tickCount(), 14);

    w.sched.advance(1);
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(mainWindow()->isVisible());
    EXPECT_TRUE(mainWindow()->logic().loaded());
    EXPECT_FALSE(w.module->ShowSplash);
    EXPECT_TRUE(splashShown());

    w.sched.advance(499);
    EXPECT_TRUE(splashShown());
    w.sched.advance(1);
    EXPECT_FALSE(splashShown());
    EXPECT_FALSE(w.splashTimer.enabled());
    AppWorld::DeleteClosedWindows();
    EXPECT_EQ(splash(), nullptr);
    EXPECT_TRUE(mainWindow()->isVisible());

    // Nothing else happens later: one main window, no further ticks.
    w.sched.advance(5000);
    EXPECT_EQ(w.splashTimer.ticks(), 20u);
}

TEST_F(SplashTest, SurfaceClickBeforeTick15LeavesNoWindowAndTheProgramEnds) {
    w.sched.advance(1000);
    // The click comes from inside the application's event loop, which must then end on its
    // own because no window is left. The single shot at 10 s only keeps a broken build from
    // hanging; reaching it fails the test.
    QApplication::setQuitOnLastWindowClosed(true);
    QTimer::singleShot(0, splash(), [this] { press(splash(), splash()->surfacePoint()); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    const int rc = QApplication::exec();
    guard.stop();
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(splash(), nullptr);
    EXPECT_FALSE(w.splashTimer.enabled());
    w.sched.advance(5000);
    EXPECT_EQ(mainWindow(), nullptr);
}

TEST_F(SplashTest, SurfaceClickAfterTick15OnlyClosesTheSplash) {
    w.sched.advance(1600);
    ASSERT_NE(mainWindow(), nullptr);
    press(splash(), splash()->surfacePoint());
    EXPECT_FALSE(splashShown());
    w.sched.advance(1000);
    EXPECT_TRUE(mainWindow()->isVisible());
}

TEST_F(SplashTest, ClicksInsideTheFrameAreNotTheSurface) {
    press(splash(), splash()->frame1()->geometry().center());
    press(splash()->label1(), QPoint(2, 2));
    EXPECT_TRUE(splashShown());
    w.sched.advance(1500);
    EXPECT_NE(mainWindow(), nullptr);
}

TEST_F(SplashTest, LinkClickBeforeTick15OpensTheAddressAndCountingGoesOn) {
    w.sched.advance(700);
    press(splash()->labURL(), QPoint(3, 3));
    ASSERT_EQ(w.opener.calls.size(), 1u);
    EXPECT_EQ(w.opener.calls[0].file, QStringLiteral("/usr/share/doc/tqm8lk/README.html"));
    EXPECT_TRUE(w.opener.calls[0].directory.isNull());
    EXPECT_EQ(w.opener.calls[0].showCommand, 4);
    EXPECT_TRUE(splashShown());

    w.sched.advance(800);
    EXPECT_NE(mainWindow(), nullptr);
    w.sched.advance(500);
    EXPECT_FALSE(splashShown());
}

TEST_F(SplashTest, ActivatingTheSplashAfterTick15StopsItsTimer) {
    w.sched.advance(1500);
    ASSERT_NE(mainWindow(), nullptr);
    // The user clicks the link while the main window is active: the splash becomes active.
    splash()->logic().Activated();
    EXPECT_FALSE(w.splashTimer.enabled());
    w.sched.advance(5000);
    EXPECT_TRUE(splashShown());
    press(splash(), splash()->surfacePoint());
    EXPECT_FALSE(splashShown());
    EXPECT_TRUE(mainWindow()->isVisible());
}

// Only the first show and the user's clicks count as activating the splash. A window manager
// may hand activation back to the splash by itself (when the box of tick 15 closes, say); that
// must not stop its counting and leave it over the main window.
TEST_F(SplashTest, ActivationByTheWindowSystemAfterTick15DoesNotStopTheSplash) {
    w.sched.advance(1500);
    ASSERT_NE(mainWindow(), nullptr);
    mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()));
    splash()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(splash()));
    EXPECT_TRUE(w.splashTimer.enabled());
    w.sched.advance(500);
    EXPECT_FALSE(splashShown());
    EXPECT_TRUE(mainWindow()->isVisible());
}

// The user's click on the frame or the link after tick 15 stops the splash, also when the
// window system had made it the active window already.
TEST_F(SplashTest, ClickOnFrameOrLinkAfterTick15StopsTheSplashEvenWhenActive) {
    for (const bool onLink : {false, true}) {
        SCOPED_TRACE(onLink ? "link" : "frame");
        AppWorld world;
        world.ports.addPort(3, QStringLiteral("/dev/ttySIM3"));
        world.start();
        world.sched.advance(1500);
        frmSplash* s = world.module->splash();
        ASSERT_NE(s, nullptr);
        s->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s));
        if (onLink)
            press(s->labURL(), QPoint(3, 3));
        else
            press(s, s->frame1()->geometry().center());
        EXPECT_FALSE(world.splashTimer.enabled());
        world.sched.advance(5000);
        EXPECT_TRUE(s->isVisible());
        press(s, s->surfacePoint());
        EXPECT_FALSE(s->isVisible());
    }
}

TEST_F(SplashTest, ActivationBeforeTick15KeepsCountingWithoutRestart) {
    w.sched.advance(1050);
    splash()->logic().Activated();
    w.sched.advance(450);
    EXPECT_NE(mainWindow(), nullptr);
}

TEST_F(SplashTest, CaptionsAreSetAtLoad) {
    EXPECT_EQ(splash()->label1()->text(),
              QStringLiteral("TQM8LK 温度变送模块调试软件 Morvane V1.0"));
    EXPECT_EQ(splash()->labURL()->text(), QStringLiteral("使用说明"));
    EXPECT_EQ(splash()->frame1()->title(), QStringLiteral("版权信息"));
}

// The program's start with and without a homepage: the splash's link shows and opens the
// homepage, or else offers the installed manual; the main window's caption names the
// homepage's host, or no host at all.
TEST(SplashIdentity, LinkAndMainCaptionFollowTheHomepage) {
    const QString manual = QStringLiteral("/opt/tqm8lk/share/doc/tqm8lk/README.html");
    struct Case {
        QString homepage;
        QString linkText;
        QString opened;
        QString caption;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("使用说明"), manual, QStringLiteral("TQM8LK 调试软件 V1.0")},
        {QStringLiteral("https://tqm8lk.test/"), QStringLiteral("https://tqm8lk.test/"),
         QStringLiteral("https://tqm8lk.test/"),
         QStringLiteral("TQM8LK 调试软件 TQM8LK.TEST V1.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.homepage.toStdString());
        AppWorld w;
        w.ports.addPort(3, QStringLiteral("/dev/ttySIM3"));
        w.identity = AppIdentity(c.homepage, manual);
        w.start();
        frmSplash* s = w.module->splash();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->labURL()->text(), c.linkText);
        QTest::mouseClick(s->labURL(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        ASSERT_EQ(w.opener.calls.size(), 1u);
        EXPECT_EQ(w.opener.calls[0].file, c.opened);
        w.sched.advance(1500);
        ASSERT_NE(w.module->mainWindow(), nullptr);
        EXPECT_EQ(w.module->mainWindow()->windowTitle(), c.caption);
    }
}

// The program finds the manual where the package puts it relative to its own directory, so an
// installation under another prefix or root opens its own copy.
TEST(SplashIdentity, ConfiguredManualLiesInTheDocDirectoryBesideTheProgramsDirectory) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/usr/bin"), QStringLiteral("/usr/share/doc/tqm8lk/README.html")},
        {QStringLiteral("/tmp/root/usr/bin/"),
         QStringLiteral("/tmp/root/usr/share/doc/tqm8lk/README.html")},
        {QStringLiteral("/usr/local/bin"),
         QStringLiteral("/usr/local/share/doc/tqm8lk/README.html")},
    };
    for (const auto& [dir, manual] : cases)
        EXPECT_EQ(AppIdentity::Configured(dir).manualPath(), manual) << dir.toStdString();
}

TEST_F(SplashTest, LinkColourFollowsTheMouse) {
    QLabel* link = splash()->labURL();
    const QColor initial = link->palette().color(QPalette::WindowText);

    moveOver(splash(), splash()->surfacePoint());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), initial);

    moveOver(link, QPoint(2, 2));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    // Over Label1 nothing changes, over the frame itself the link turns black.
    moveOver(splash()->label1(), QPoint(2, 2));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QGroupBox* frame = splash()->frame1();
    const QPoint empty(frame->width() - 3, frame->height() - 3);
    ASSERT_EQ(frame->childAt(empty), nullptr);
    moveOver(frame, empty);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(SplashTest, BorderlessCentredAndSizedFromTwips) {
    const double dpi = LogicalDpi(splash());
    EXPECT_EQ(splash()->size(), QSize(TwipsToPixels(12015, dpi), TwipsToPixels(10680, dpi)));
    EXPECT_EQ(splash()->frame1()->geometry(), TwipsToPixels(0, 9630, 12030, 1005, dpi));
    EXPECT_EQ(splash()->label1()->geometry(), TwipsToPixels(135, 270, 7260, 285, dpi));
    EXPECT_EQ(splash()->labURL()->pos(), TwipsToPixels(5190, 540, 0, 0, dpi).topLeft());
    EXPECT_TRUE(splash()->windowFlags().testFlag(Qt::FramelessWindowHint));
    // A splash-screen window gets no task-bar entry.
    EXPECT_EQ(splash()->windowType(), Qt::SplashScreen);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((splash()->geometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(DrawSplashPicture().size(), QSize(800, 641));
}

TEST(SplashNoPorts, NoPortMessageComesInTick15BeforeTheMainWindowIsVisible) {
    AppWorld w;
    bool splashVisibleDuringBox = false;
    bool mainExistsDuringBox = false;
    bool mainVisibleDuringBox = true;
    std::uint64_t shownAt = 0;
    w.dialogs.onShow = [&](const RecordingDialogs::Shown&) {
        shownAt = w.sched.now();
        splashVisibleDuringBox = w.module->splash() && w.module->splash()->isVisible();
        mainExistsDuringBox = w.module->mainWindow() != nullptr;
        mainVisibleDuringBox = mainExistsDuringBox && w.module->mainWindow()->isVisible();
    };
    w.start();
    w.sched.advance(1500);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text, QStringLiteral("未发现串口!"));
    EXPECT_EQ(w.dialogs.shown[0].title, QStringLiteral("警告"));
    EXPECT_EQ(w.dialogs.shown[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(shownAt, 1500u);
    EXPECT_TRUE(splashVisibleDuringBox);
    EXPECT_TRUE(mainExistsDuringBox);
    EXPECT_FALSE(mainVisibleDuringBox);
    EXPECT_TRUE(w.module->mainWindow()->isVisible());
}

TEST(SplashNoPorts, TicksDuringTheModalBoxOfTick15AreNotCounted) {
    AppWorld w;
    // While the box is open the real timer keeps firing into the nested event loop.
    w.dialogs.onShow = [&](const RecordingDialogs::Shown&) {
        for (int i = 0; i < 10; ++i)
            w.splashTimer.Tick.raise();
    };
    w.start();
    w.sched.advance(1500);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    ASSERT_NE(w.module->splash(), nullptr);
    EXPECT_TRUE(w.module->splash()->isVisible());
    EXPECT_EQ(w.module->splash()->logic().tickCount(), 15);
    w.sched.advance(499);
    EXPECT_TRUE(w.module->splash()->isVisible());
    w.sched.advance(1);
    EXPECT_FALSE(w.module->splash()->isVisible());
}

}  // namespace
}  // namespace tqm::testing
