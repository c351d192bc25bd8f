#include "serial/qt_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tqm {
namespace {

TEST(QtTimer, EnabledAndIntervalFollowTheWindowTimerRules) {
    QtTimer t;
    EXPECT_FALSE(t.enabled());
    EXPECT_FALSE(t.active());
    t.setEnabled(true);
    // Enabled with interval 0: enabled, yet no tick is on its way.
    EXPECT_TRUE(t.enabled());
    EXPECT_FALSE(t.active());
    t.setInterval(50);
    EXPECT_TRUE(t.active());
    t.setEnabled(false);
    EXPECT_FALSE(t.active());
    t.setInterval(300);
    EXPECT_FALSE(t.active());
    EXPECT_EQ(t.interval(), 300);
    t.setEnabled(true);
    EXPECT_TRUE(t.active());
    t.setInterval(-5);
    EXPECT_EQ(t.interval(), 0);
    EXPECT_FALSE(t.active());
}

TEST(QtTimer, TimeoutReachesTheListenersInOrder) {
    QtTimer t(1);
    QStringList ran;
    t.Tick.connect([&] { ran << "first"; });
    t.Tick.connect([&] {
        ran << "second";
        t.setEnabled(false);
    });
    t.setEnabled(true);
    // Real time only to let the event loop deliver the tick; nothing here is timed.
    QDeadlineTimer limit(10000);
    while (ran.isEmpty() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
    EXPECT_FALSE(t.active());
}

}  // namespace
}  // namespace tqm
