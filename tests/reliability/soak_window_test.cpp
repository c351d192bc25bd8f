// The day of auto-send again, with the real main window offscreen: its monitor box shows the
// same last lines as the logic's monitor text, by its document's block limit, and once the box
// is full the heap stops growing with the lines: what is left per frame is the trend's sample.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>

#include "app/startup/app_identity.h"
#include "app/windows/frm_main.h"
#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"
#include "tests/reliability/heap_usage.h"
#include "window/monitor_log.h"
#include "window/port_panel.h"
#include "window/trend_feed.h"

namespace tqm::testing {
namespace {

constexpr std::uint64_t kHourMs = 3600 * 1000;
constexpr std::uint64_t kMinuteMs = 60 * 1000;
// The box is full after 10,000 frames (two lines each), 2 h 47 min at one a second.
constexpr std::uint64_t kFullAfterMs = 3 * kHourMs;
// Heap a frame may add once the box is full: the trend's sample (24 bytes in a deque) and the
// allocator's rounding. A box that kept its lines would add some 1,600 bytes a frame (28
// characters in two lines, about 58 bytes of document a character).
constexpr double kBytesPerFrameBound = 48;

TEST(SoakWindow, ADayOfAutoSendInTheRealWindow) {
    SimulatedWorld w;
    ModuleConfig config;
    config.autoSend = true;
    config.intervalS = 1;
    config.seed = 11;
    ModuleModel module(config, 0);
    w.ports.attach(1, module);
    {
        frmMain window(w.platform, AppIdentity::Configured());
        window.Load();
        window.show();
        FormState& form = window.logic().form();
        form.UserPicked(QStringLiteral("ComboPort"), 0);
        form.UserPicked(QStringLiteral("Combt"),
                        int(form.items(QStringLiteral("Combt")).indexOf("9600")));
        window.logic().Click(QStringLiteral("cmdOpenPort"));
        ASSERT_TRUE(window.logic().oComm()->PortOpen());
        window.logic().Click(QStringLiteral("Command8"));

        // The real tool's event loop runs all the time: here it gets its turn every virtual
        // minute (layout and repaint requests of the box are posted events).
        const auto run = [&](std::uint64_t ms) {
            for (std::uint64_t t = 0; t < ms; t += kMinuteMs) {
                w.sched.advance(std::min(kMinuteMs, ms - t));
                QCoreApplication::processEvents();
            }
        };
        run(kFullAfterMs);
        const std::int64_t heapWhenFull = std::int64_t(HeapInUse());
        const std::size_t samplesWhenFull = window.trendFeed().model().size();
        run(24 * kHourMs - kFullAfterMs + 600);
        const std::int64_t heapAtEnd = std::int64_t(HeapInUse());
        const std::size_t frames = window.trendFeed().model().size() - samplesWhenFull;

        auto* box = qobject_cast<QPlainTextEdit*>(window.control(QStringLiteral("txtMonitor")));
        ASSERT_NE(box, nullptr);
        const QString shown = box->toPlainText();
        const QString text = form.text(QStringLiteral("txtMonitor"));
        const double perFrame = double(heapAtEnd - heapWhenFull) / double(frames);
        std::printf(
            "soak window: %d lines in the box, %lld trend samples\n"
            "soak window: heap when the box is full %lld bytes, after 24 h %lld bytes; "
            "%.1f bytes a frame\n",
            box->document()->blockCount(),
            static_cast<long long>(window.trendFeed().model().size()),
            static_cast<long long>(heapWhenFull), static_cast<long long>(heapAtEnd), perFrame);
        // The temperature read's reply and every auto-sent frame of the day.
        EXPECT_EQ(window.trendFeed().model().size(), 86400u + 1);
        EXPECT_EQ(shown.count(QStringLiteral("接收: ")), MonitorLog::kMonitorLines / 2);
        EXPECT_EQ(box->document()->blockCount(), MonitorLog::kMonitorLines + 1);
        EXPECT_LE(perFrame, kBytesPerFrameBound);
        // The box holds the logic's text line for line (its line breaks are single characters).
        EXPECT_EQ(shown.size() + shown.count(QLatin1Char('\n')), text.size());
        EXPECT_EQ(shown, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        window.logic().Unload();
    }
    w.ports.detach(1);
}

}  // namespace
}  // namespace tqm::testing
