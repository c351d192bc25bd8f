// Where the trend window opens: the placement as a table, and the real windows offscreen on
// whatever screen the test runs on (CTest runs it a second time on a 1280×1024 screen).

#include <gtest/gtest.h>

#include <QScreen>
#include <ostream>

#include "app/widgets/window_placement.h"
#include "app/windows/frm_trend.h"
#include "main_window_world.h"

// GoogleTest finds PrintTo through argument-dependent lookup, so it has to stand in the namespace
// of QRect: the global one, or Qt's own where Qt was built with a namespace. These macros cover
// both cases.
QT_BEGIN_NAMESPACE
// How a failed comparison shows a rectangle.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}
QT_END_NAMESPACE

namespace tqm::testing {
namespace {

TEST(WindowPlacement, BesideWhereThereIsRoomElseWithinTheScreen) {
    struct Row {
        const char* what;
        QRect available;
        // May reach outside the available area: in the panel row it starts at y 0, above the
        // area's top of 40, and the expected window starts at y 40.
        QRect anchor;
        QSize preferred;
        // Decides between a narrowed window beside the anchor and a full-width one over it.
        QSize minimum;
        QRect expected;
    };
    const QSize trend(800, 480);
    const QSize least(560, 300);
    // On a 1280 wide screen this leaves 1280 - 711 = 569 columns on its right: enough for a least
    // width of 560, too few for 600.
    const QRect mainAt0(0, 0, 711, 546);
    // Expected values follow from the free columns on each side. On the right, x is 100 + 711 =
    // 811; on the left, 1100 - 800 = 300. The centred window has 285 columns on its left and 1280
    // - 996 = 284 on its right, both under 560, so one column decides for the left edge. A low
    // anchor is pulled up to y 1080 - 480 = 600.
    const Row rows[] = {
        {"room on the right",
         {0, 0, 1920, 1080},
         {100, 100, 711, 546},
         trend,
         least,
         {811, 100, 800, 480}},
        {"room on the left only",
         {0, 0, 1920, 1080},
         {1100, 100, 711, 546},
         trend,
         least,
         {300, 100, 800, 480}},
        {"1280×1024, main window centred: over it, at the roomier left edge",
         {0, 0, 1280, 1024},
         {285, 239, 711, 546},
         trend,
         least,
         {0, 239, 800, 480}},
        {"1280×1024, main window at the left edge: beside it, narrowed",
         {0, 0, 1280, 1024},
         mainAt0,
         trend,
         least,
         {711, 0, 569, 480}},
        {"... unless narrower than it can be: over it, at the right edge",
         {0, 0, 1280, 1024},
         mainAt0,
         trend,
         QSize(600, 300),
         {480, 0, 800, 480}},
        {"a panel at the top of the screen",
         {0, 40, 1280, 984},
         mainAt0,
         trend,
         least,
         {711, 40, 569, 480}},
        {"main window low on the screen",
         {0, 0, 1920, 1080},
         {100, 900, 711, 546},
         trend,
         least,
         {811, 600, 800, 480}},
        {"main window partly beyond the right edge",
         {0, 0, 1280, 1024},
         {900, 100, 711, 546},
         trend,
         least,
         {100, 100, 800, 480}},
        {"a screen smaller than the window",
         {0, 0, 800, 600},
         {44, 27, 711, 546},
         QSize(1000, 700),
         least,
         {0, 0, 800, 600}},
        {"a second screen left of the first",
         {-1280, 0, 1280, 1024},
         {-1180, 100, 711, 546},
         trend,
         least,
         {-800, 100, 800, 480}},
        {"... with room beside on it",
         {-1920, 0, 1920, 1080},
         {-1820, 100, 711, 546},
         trend,
         least,
         {-1109, 100, 800, 480}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QRect placed = PlaceBeside(r.available, r.anchor, r.preferred, r.minimum);
        EXPECT_EQ(placed, r.expected);
        // Checks the table too: an expected rectangle that leaves its screen fails here even if
        // PlaceBeside returns it.
        EXPECT_TRUE(r.available.contains(placed));
    }
}

// The trend window as F11 opens it, beside the real main window: inside the screen's
// available area wherever the main window is, and beside it, overlapping nothing, where the
// screen leaves room for the trend window's least width.
TEST(TrendWindowOnScreen, OpensInsideTheScreenAndBesideTheMainWindowWhereThereIsRoom) {
    for (const char* where : {"centred", "left edge", "right edge"}) {
        SCOPED_TRACE(where);
        MainWindowWorld w;
        w.show();
        const QRect screen = w.window->screen()->availableGeometry();
        QRect frame = w.window->frameGeometry();
        if (QByteArray(where) == "left edge")
            w.window->move(screen.left(), screen.top());
        else if (QByteArray(where) == "right edge")
            w.window->move(screen.right() - frame.width() + 1, screen.top() + 20);
        frame = w.window->frameGeometry();
        frmTrend& trend = w.window->ShowTrend();
        // Where the window system has put it once it is on the screen, not where it was asked.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&trend));
        QTest::qWait(50);
        const QRect placed = trend.frameGeometry();
        SCOPED_TRACE(QStringLiteral("screen %1,%2 %3×%4, main %5,%6 %7×%8, trend %9,%10 %11×%12")
                         .arg(screen.x())
                         .arg(screen.y())
                         .arg(screen.width())
                         .arg(screen.height())
                         .arg(frame.x())
                         .arg(frame.y())
                         .arg(frame.width())
                         .arg(frame.height())
                         .arg(placed.x())
                         .arg(placed.y())
                         .arg(placed.width())
                         .arg(placed.height())
                         .toStdString());
        EXPECT_TRUE(screen.contains(placed));
        const int leastWidth = trend.minimumSizeHint().width() + frame.width() - w.window->width();
        const int room = std::max(screen.right() - frame.right(), frame.left() - screen.left());
        if (room >= leastWidth) {
            EXPECT_FALSE(placed.intersects(frame));
        }
        // Every control of its top row is on the screen, the save buttons included.
        for (QPushButton* b : trend.findChildren<QPushButton*>()) {
            const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(screen.contains(r)) << b->text().toStdString();
        }
    }
}

}  // namespace
}  // namespace tqm::testing
