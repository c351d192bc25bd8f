/*
 * Checks the monitor box as the window's form state holds it: the text after loading, after
 * appends and after the clear button, and how each change is announced. Appends go out through
 * Appended with just the new chunk, while clearing goes out through Changed, so a listening widget
 * needs both signals.
 */
#include <gtest/gtest.h>

#include "window_world.h"

namespace tqm::testing {
namespace {

const QString kInitial = QStringLiteral("本软件不支持43000波特率\r\n");

TEST(Monitor, StartsWithTheRateNoticeAndAppendsTextAndALineBreak) {
    WindowWorld w;
    w.load();
    EXPECT_EQ(w.monitor(), kInitial);
    w.window->AppendMonitor("发送: ");
    w.window->AppendMonitor("");
    EXPECT_EQ(w.monitor(), kInitial + "发送: \r\n\r\n");
}

TEST(Monitor, ClrLeavesOneSpaceThatTheNextTextFollows) {
    WindowWorld w;
    w.load();
    w.window->AppendMonitor("abc");
    w.window->Click("Command23");
    EXPECT_EQ(w.monitor(), " ");
    w.window->AppendMonitor("x");
    EXPECT_EQ(w.monitor(), " x\r\n");
}

TEST(Monitor, AppendingTellsTheWidgetOnlyTheNewChunk) {
    WindowWorld w;
    w.load();
    QStringList changed, chunks;
    w.form().Changed.connect([&](const QString& n) { changed << n; });
    w.form().Appended.connect([&](const QString& n, const QString& c) { chunks << n + "|" + c; });
    w.window->AppendMonitor("one");
    w.window->AppendMonitor("two");
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(chunks, (QStringList{"txtMonitor|one\r\n", "txtMonitor|two\r\n"}));
    w.window->Click("Command23");
    EXPECT_EQ(changed, QStringList{"txtMonitor"});
}

TEST(Monitor, ALongSessionIsNotRewrittenAtEveryLine) {
    // Rewriting the whole text at each append would move it to a new buffer 100,000 times;
    // growing in place moves it only when the capacity doubles.
    WindowWorld w;
    w.load();
    const ControlState& box = w.form().get("txtMonitor");
    // constData() does not detach the string, so watching the buffer's address causes no copy of
    // its own.
    const QChar* last = box.text.constData();
    int moves = 0;
    const QString line = QStringLiteral("接收: \r\n01 03 02 00 FD 79 C5");
    for (int i = 0; i < 100000; ++i) {
        w.window->AppendMonitor(line);
        if (box.text.constData() != last) {
            ++moves;
            last = box.text.constData();
        }
    }
    // Nothing may be trimmed here, so this holds only while MonitorLog::kMonitorLines is at least
    // 100,001, the notice included.
    EXPECT_EQ(box.text.size(), kInitial.size() + 100000 * (line.size() + 2));
    EXPECT_TRUE(box.text.endsWith(line + "\r\n"));
    // The text ends near 2.8 million characters (28 per append), which about 22 doublings from a
    // single character reach; 64 leaves room for another growth policy.
    EXPECT_LT(moves, 64);
}

}  // namespace
}  // namespace tqm::testing
