// The day of auto-send again, with the real main window offscreen: its monitor box mirrors
// every line of the logic's monitor text. The box is never trimmed, and a text document costs
// far more than the text: the heap grows with every line the box holds, which this measures and
// holds to the document's known cost, so that a layout or an undo step kept per line shows.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextDocument>
#include <cstdio>

#include "app/frm_main.h"
#include "config/frm_main_logic.h"
#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/simulated_ports.h"
#include "support/virtual_time.h"
#include "tests/reliability/heap_usage.h"

namespace tqm::testing {
namespace {

constexpr std::uint64_t kHourMs = 3600 * 1000;
// Heap per character of monitor text, both copies together: QTextDocument takes about 670
// bytes for each of the box's short lines (28 characters a frame in two lines), the logic's text
// 2 to 4 bytes a character. A laid-out line kept per block would add some 400 bytes more.
constexpr double kBytesPerCharacterBound = 80;

TEST(SoakWindow, ADayOfAutoSendInTheRealWindow) {
    VirtualScheduler sched;
    VirtualClock clock{sched};
    VirtualPump pump{sched};
    RecordingDialogs dialogs;
    MemorySettings settings;
    VirtualTimer timerPCComm{sched};
    VirtualTimer timer1{sched};
    SimulatedPorts ports{sched};
    Platform platform{ports, clock, pump, dialogs, settings, timerPCComm, timer1, nullptr};
    ModuleConfig config;
    config.autoSend = true;
    config.intervalS = 1;
    config.seed = 11;
    ModuleModel module(config, 0);
    ports.attach(1, module);
    {
        frmMain window(platform);
        window.Load();
        window.show();
        FormState& form = window.logic().form();
        form.userPicked(QStringLiteral("ComboPort"), 0);
        form.userPicked(QStringLiteral("Combt"),
                        int(form.items(QStringLiteral("Combt")).indexOf("9600")));
        window.logic().Click(QStringLiteral("cmdOpenPort"));
        ASSERT_TRUE(window.logic().oComm()->PortOpen());
        window.logic().Click(QStringLiteral("Command8"));

        sched.advance(kHourMs);
        const std::int64_t heapAtHour = std::int64_t(HeapInUse());
        const qsizetype textAtHour = form.get(QStringLiteral("txtMonitor")).text.size();
        sched.advance(23 * kHourMs + 600);
        const std::int64_t heapAtEnd = std::int64_t(HeapInUse());
        const qsizetype text = form.get(QStringLiteral("txtMonitor")).text.size();

        auto* box = qobject_cast<QPlainTextEdit*>(window.control(QStringLiteral("txtMonitor")));
        ASSERT_NE(box, nullptr);
        const QString shown = box->toPlainText();
        const double perChar = double(heapAtEnd - heapAtHour) / double(text - textAtHour);
        std::printf(
            "soak window: %lld characters in the monitor, %d lines in its box\n"
            "soak window: heap after 1 h %lld bytes, after 24 h %lld bytes; %.1f bytes "
            "a character of monitor text\n",
            static_cast<long long>(text), box->document()->blockCount(),
            static_cast<long long>(heapAtHour), static_cast<long long>(heapAtEnd), perChar);
        EXPECT_EQ(shown.count(QStringLiteral("接收: ")), 86400 + 1);
        EXPECT_LE(perChar, kBytesPerCharacterBound);
        // The box holds the text line for line (its line breaks are single characters).
        EXPECT_EQ(shown.size() + shown.count(QLatin1Char('\n')), text);
        window.logic().Unload();
    }
    ports.detach(1);
}

}  // namespace
}  // namespace tqm::testing
