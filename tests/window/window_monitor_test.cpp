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
    // growing in place moves it only when the capacity runs out. Past the box's line limit the
    // oldest lines go from the front, which moves the start but copies nothing.
    WindowWorld w;
    w.load();
    const ControlState& box = w.form().get("txtMonitor");
    const QChar* last = box.text.constData();
    int reallocations = 0;
    qsizetype capacity = box.text.capacity();
    const QString line = QStringLiteral("接收: \r\n01 03 02 00 FD 79 C5");
    for (int i = 0; i < 100000; ++i) {
        w.window->AppendMonitor(line);
        if (box.text.capacity() != capacity || box.text.constData() < last) {
            ++reallocations;
            capacity = box.text.capacity();
        }
        last = box.text.constData();
    }
    // Two lines an append: the box keeps the last 20,000 lines.
    EXPECT_EQ(box.text.size(), 10000 * (line.size() + 2));
    EXPECT_EQ(box.text.count('\n'), 20000);
    EXPECT_TRUE(box.text.endsWith(line + "\r\n"));
    EXPECT_LT(reallocations, 200) << reallocations;
}

}  // namespace
}  // namespace tqm::testing
