/*
 * Tests schedulers and timers on virtual time, so no test sleeps. Callbacks go into a
 * VirtualScheduler that starts at 0, and they run inside advance, advanceUntil, runDue or the
 * pump's ProcessEvents, on the caller's own stack. Timers, the clock and the pump hold on to the
 * test's scheduler and so share one time with it. The callbacks note s.now() or bump a local
 * counter, which lets a test check the instant and the order of what ran.
 */
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <limits>
#include <memory>

namespace tqm::testing {
namespace {

TEST(VirtualScheduler, RunsInTimeOrderThenSchedulingOrder) {
    VirtualScheduler s;
    QStringList ran;
    // The work for 30 is queued first, so running in queue order would put c in front. The two
    // entries for 10 tie, and there the order of scheduling decides.
    s.schedule(30, [&] { ran << QStringLiteral("c@%1").arg(s.now()); });
    s.schedule(10, [&] { ran << QStringLiteral("a@%1").arg(s.now()); });
    s.schedule(10, [&] { ran << QStringLiteral("b@%1").arg(s.now()); });
    // The window ends one short of 30. Time still moves to its end: now() is 29 afterwards,
    // although the last callback saw 10.
    s.advance(29);
    EXPECT_EQ(ran, (QStringList{"a@10", "b@10"}));
    EXPECT_EQ(s.now(), 29u);
    // The end of a window belongs to it: 29 + 1 = 30 runs the work due at 30.
    s.advance(1);
    EXPECT_EQ(ran, (QStringList{"a@10", "b@10", "c@30"}));
    EXPECT_EQ(s.now(), 30u);
}

TEST(VirtualScheduler, WorkScheduledByWorkRunsWhenItFallsInTheWindow) {
    VirtualScheduler s;
    QStringList ran;
    // The delays count from the instant of the running callback: 5 + 0 = 5, 5 + 10 = 15 and 5 + 50
    // = 55. The window ends at 20, so the first two run in the same advance and 55 stays queued.
    s.schedule(5, [&] {
        s.scheduleIn(0, [&] { ran << QStringLiteral("same instant@%1").arg(s.now()); });
        s.scheduleIn(10, [&] { ran << QStringLiteral("inside@%1").arg(s.now()); });
        s.scheduleIn(50, [&] { ran << QStringLiteral("outside@%1").arg(s.now()); });
    });
    s.advance(20);
    EXPECT_EQ(ran, (QStringList{"same instant@5", "inside@15"}));
    EXPECT_EQ(s.nextDue(), 55u);
}

TEST(VirtualScheduler, PastInstantRunsNowAndCancelledWorkNever) {
    VirtualScheduler s;
    s.advance(100);
    int past = 0;
    int cancelled = 0;
    // Instant 3 lies behind now (100). The work counts as due, so runDue runs it without time
    // moving.
    s.schedule(3, [&] { ++past; });
    const auto id = s.scheduleIn(10, [&] { ++cancelled; });
    EXPECT_TRUE(s.pending(id));
    s.cancel(id);
    EXPECT_FALSE(s.pending(id));
    s.cancel(id);  // twice is harmless
    s.runDue();
    EXPECT_EQ(past, 1);
    s.advance(100);
    EXPECT_EQ(cancelled, 0);
    // The maximum value stands for an empty queue: the past work has run and the cancelled entry
    // is gone.
    EXPECT_EQ(s.nextDue(), std::numeric_limits<std::uint64_t>::max());
}

TEST(VirtualScheduler, AdvanceUntilStopsAtTheInstantThePredicateHolds) {
    VirtualScheduler s;
    bool flag = false;
    s.schedule(70, [&] { flag = true; });
    // The predicate is checked again once the work at 70 has run, so time stops there and not at
    // 1000.
    EXPECT_TRUE(s.advanceUntil([&] { return flag; }, 1000));
    EXPECT_EQ(s.now(), 70u);
    // The limit is a span from now, not an instant: 70 + 30 = 100.
    EXPECT_FALSE(s.advanceUntil([] { return false; }, 30));
    EXPECT_EQ(s.now(), 100u);
}

TEST(VirtualScheduler, RunDueDoesNotMoveTime) {
    VirtualScheduler s;
    int now = 0;
    int later = 0;
    s.scheduleIn(0, [&] { ++now; });
    s.scheduleIn(1, [&] { ++later; });
    s.runDue();
    EXPECT_EQ(now, 1);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(s.now(), 0u);
}

TEST(VirtualTimer, TicksEveryIntervalWhileEnabled) {
    VirtualScheduler s;
    VirtualTimer t(s, 50);
    std::vector<std::uint64_t> at;
    t.Tick.connect([&] { at.push_back(s.now()); });
    // A new timer is disabled, so two intervals pass without a tick.
    s.advance(100);
    EXPECT_TRUE(at.empty());
    t.setEnabled(true);
    // Enabled at 100, it ticks at 150, 200 and 250. The window ends at 260, before the tick at
    // 300.
    s.advance(160);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{150, 200, 250}));
    EXPECT_EQ(t.ticks(), 3u);
}

TEST(VirtualTimer, EnablingStartsAFullInterval) {
    VirtualScheduler s;
    VirtualTimer t(s, 50);
    std::vector<std::uint64_t> at;
    t.Tick.connect([&] { at.push_back(s.now()); });
    t.setEnabled(true);
    s.advance(30);
    // Disabling forgets the 30 already waited. Enabled again at 40, the timer is due at 40 + 50 =
    // 90, not at 60.
    t.setEnabled(false);
    s.advance(10);
    t.setEnabled(true);
    EXPECT_EQ(t.nextTickAt(), 90u);
    // Enabling an enabled timer changes nothing.
    s.advance(20);
    // This happens at 60. A restart here would move the tick to 110, and the advance to 90 would
    // see none.
    t.setEnabled(true);
    s.advance(30);
    EXPECT_EQ(at, std::vector<std::uint64_t>{90});
}

TEST(VirtualTimer, IntervalChangeRestartsAnEnabledTimerOnly) {
    VirtualScheduler s;
    VirtualTimer t(s, 50);
    std::vector<std::uint64_t> at;
    t.Tick.connect([&] { at.push_back(s.now()); });
    t.setEnabled(true);
    s.advance(30);
    // The new interval counts from the change: 30 + 100 = 130. The next tick, at 230, is beyond
    // the window's end at 180.
    t.setInterval(100);
    s.advance(150);
    EXPECT_EQ(at, std::vector<std::uint64_t>{130});
    t.setEnabled(false);
    t.setInterval(10);
    s.advance(100);
    EXPECT_EQ(at.size(), 1u);
    EXPECT_EQ(t.nextTickAt(), std::numeric_limits<std::uint64_t>::max());
}

TEST(VirtualTimer, ListenersRunInOrderAndTheLastRearmingStands) {
    VirtualScheduler s;
    VirtualTimer t(s, 300);
    QStringList ran;
    t.Tick.connect([&] {
        ran << "window";
        t.setEnabled(false);  // a one-shot reply handler
    });
    t.Tick.connect([&] {
        // At 300 the first listener has disabled the timer, and this one then arms it for 300 + 10
        // = 310. Ticking must not re-arm with the old interval after the listeners, or their
        // choice would be lost.
        ran << "engine";
        t.setInterval(10);  // the engine re-arms for a short wait
        t.setEnabled(true);
    });
    t.setEnabled(true);
    s.advance(300);
    EXPECT_EQ(ran, (QStringList{"window", "engine"}));
    EXPECT_TRUE(t.enabled());
    EXPECT_EQ(t.nextTickAt(), 310u);
}

TEST(VirtualTimer, DisabledFromAListenerTicksNoMore) {
    VirtualScheduler s;
    VirtualTimer t(s, 20);
    int n = 0;
    t.Tick.connect([&] {
        if (++n == 2)
            t.setEnabled(false);
    });
    t.setEnabled(true);
    // Ticks come at 20 and 40, and the rest of the window stays quiet.
    s.advance(500);
    EXPECT_EQ(n, 2);
}

TEST(VirtualTimer, IntervalZeroNeverTicksAndDestructionCancels) {
    VirtualScheduler s;
    int n = 0;
    {
        VirtualTimer zero(s, 0);
        zero.Tick.connect([&] { ++n; });
        zero.setEnabled(true);
        s.advance(1000);
        EXPECT_EQ(n, 0);
    }
    {
        auto t = std::make_unique<VirtualTimer>(s, 10);
        t->Tick.connect([&] { ++n; });
        t->setEnabled(true);
        // A tick is due at 1010 and the scheduler outlives the timer. The destructor has to take
        // the entry out, or it would run for a dead object.
        t.reset();
    }
    s.advance(100);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s.nextDue(), std::numeric_limits<std::uint64_t>::max());
}

TEST(VirtualClock, WrapsLikeTheSystemTickCount) {
    VirtualScheduler s;
    VirtualClock c(s, 0xFFFFFFF0u);
    EXPECT_EQ(c.GetTickCount(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
    s.advance(0x20);
    EXPECT_EQ(c.GetTickCount(), 0x10u);
}

TEST(VirtualPump, RunsWhatIsDueNowOnly) {
    VirtualScheduler s;
    VirtualPump pump(s);
    int now = 0;
    int later = 0;
    // Moving to 40 first shows that due means relative to now: the work is for 40 and 45.
    s.advance(40);
    s.scheduleIn(0, [&] { ++now; });
    s.scheduleIn(5, [&] { ++later; });
    pump.ProcessEvents();
    EXPECT_EQ(now, 1);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(s.now(), 40u);
    EXPECT_EQ(pump.calls(), 1);
}

}  // namespace
}  // namespace tqm::testing
