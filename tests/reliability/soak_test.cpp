// A day of a module in auto-send mode at one frame a second, with the main window's logic and
// its form state on simulated ports in virtual time: every frame is logged (the session's log
// holds them all, the box its last lines), and the heap grows by the monitor's text and little
// more.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>

#include "rtu/frame_helpers.h"
#include "settings/firmware_code_file.h"
#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"
#include "tests/fuzz/harness/oracle.h"
#include "tests/reliability/heap_usage.h"
#include "window/click_table.h"
#include "window/control_spec.h"
#include "window/form_state.h"
#include "window/monitor_log.h"
#include "window/parameter_groups.h"
#include "window/port_panel.h"
#include "window/request_cycle.h"

namespace tqm::testing {
namespace {

constexpr std::uint64_t kHourMs = 3600 * 1000;
constexpr std::uint64_t kDayMs = 24 * kHourMs;
// A frame is logged about half a second after it went out: up to 50 ms to the poll that reads
// it, 100 ms more of silence, then the 300 ms reply timer.
constexpr std::uint64_t kLastFrameLoggedMs = 600;
// The heap may grow beyond the monitor's text by this much over the day: allocator bookkeeping
// and the odd rehash, nothing that grows with each frame (a leak of even 8 bytes a frame would
// be 690 KB).
constexpr std::int64_t kGrowthBoundBytes = 256 * 1024;

// The port panel with the pieces it is handed, without the trend's feed, whose samples (kept for
// two weeks) would grow the heap by design: what this measures is that the monitor and the
// request cycle keep nothing per frame but the monitor's text. The program builds the same pieces
// in MainWindowLogic; the window with its trend is soaked in soak_window_test.
struct PortPanelAlone {
    explicit PortPanelAlone(Platform& platform)
        : monitor(form, platform.settings),
          requests(platform.Timer1, platform.clock, platform.dialogs, monitor),
          groups(form, clicks, requests, platform.dialogs, LoadFirmwareCodes(platform.settings)),
          window(platform, form, clicks, monitor, requests, groups) {}
    FormState form{FrmMainControls()};
    ClickTable clicks{form};
    MonitorLog monitor;
    RequestCycle requests;
    ParameterGroups groups;
    frmMainLogic window;
};

struct SoakWorld : SimulatedWorld {
    ModuleModel module;
    std::unique_ptr<PortPanelAlone> main;
    frmMainLogic* window = nullptr;  // the port panel of main

    static ModuleConfig AutoSendEverySecond() {
        ModuleConfig c;
        c.autoSend = true;
        c.intervalS = 1;
        c.seed = 11;
        return c;
    }
    SoakWorld() : module(AutoSendEverySecond(), 0) {
        ports.setNotifying(true);  // as QSerialPort reports arrivals in the tool
        ports.attach(1, module);
        main = std::make_unique<PortPanelAlone>(platform);
        window = &main->window;
    }
    ~SoakWorld() {
        window = nullptr;
        main.reset();
        ports.detach(1);
    }
    // The monitor's text buffer in bytes, without copying it.
    std::int64_t monitorBytes() const {
        return std::int64_t(window->form().get(QStringLiteral("txtMonitor")).text.capacity()) *
               std::int64_t(sizeof(QChar));
    }
};

TEST(Soak, ADayOfAutoSendIsLoggedFrameByFrameAndTheHeapGrowsOnlyByTheMonitorText) {
    SoakWorld w;
    frmMainLogic& window = *w.window;
    FormState& form = window.form();
    window.Load();
    form.UserPicked(QStringLiteral("ComboPort"), 0);
    form.UserPicked(QStringLiteral("Combt"),
                    int(form.items(QStringLiteral("Combt")).indexOf("9600")));
    window.Click(QStringLiteral("cmdOpenPort"));
    ASSERT_TRUE(window.oComm()->PortOpen());
    // A temperature read; every frame the module sends after it is shown, and none of them is
    // taken for the read's answer.
    window.Click(QStringLiteral("Command8"));

    // The first hour settles every buffer and pool the day needs.
    w.sched.advance(kHourMs);
    const std::int64_t heapAtHour = std::int64_t(HeapInUse());
    const std::int64_t textAtHour = w.monitorBytes();
    std::int64_t peakGrowth = 0;
    for (int hour = 1; hour < 24; ++hour) {
        w.sched.advance(kHourMs);
        const std::int64_t growth =
            (std::int64_t(HeapInUse()) - heapAtHour) - (w.monitorBytes() - textAtHour);
        peakGrowth = std::max(peakGrowth, growth);
    }
    w.sched.advance(kLastFrameLoggedMs);
    const std::int64_t heapAtEnd = std::int64_t(HeapInUse());
    const std::int64_t textAtEnd = w.monitorBytes();
    const std::int64_t growth = (heapAtEnd - heapAtHour) - (textAtEnd - textAtHour);

    // Every line logged, checked after the heap was measured: the session's log holds them all,
    // and the box shows its last lines.
    QTemporaryDir dir;
    const QString saved = dir.path() + QStringLiteral("/session.log");
    ASSERT_TRUE(window.monitor().SaveLogTo(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    const QString box = form.text(QStringLiteral("txtMonitor"));
    EXPECT_EQ(box.count(QLatin1Char('\n')), MonitorLog::kMonitorLines);
    EXPECT_TRUE(log.endsWith(box));
    const QStringList lines = log.split(QStringLiteral("\r\n"));
    int received = 0;
    int sent = 0;
    int badFrames = 0;
    Bytes first;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == QStringLiteral("发送: ")) {
            ++sent;
        } else if (lines[i] == QStringLiteral("接收: ")) {
            ++received;
            const auto frame = GetByteArrForHexString(lines[i + 1], QStringLiteral(" "));
            if (!frame || frame->size() != 7 || !CheckCRC(*frame, 7) || (*frame)[0] != 1)
                ++badFrames;
            else if (first.empty())
                first = *frame;
        }
    }
    const int autoSendFrames = int(kDayMs / 1000);
    std::printf(
        "soak: %d frames of auto-send logged in %llu h of virtual time (plus %d read reply)\n"
        "soak: monitor text %lld bytes (%lld characters)\n"
        "soak: heap after 1 h %lld bytes, after 24 h %lld bytes (%s)\n"
        "soak: heap growth beyond the monitor text: %lld bytes over 23 h (peak %lld)\n"
        "soak: %llu polls of the serial object, %llu ticks of the exchange's timer\n",
        received - 1, static_cast<unsigned long long>(kDayMs / kHourMs), 1,
        static_cast<long long>(textAtEnd),
        static_cast<long long>(form.get(QStringLiteral("txtMonitor")).text.size()),
        static_cast<long long>(heapAtHour), static_cast<long long>(heapAtEnd),
        HeapCounterName().c_str(), static_cast<long long>(growth),
        static_cast<long long>(peakGrowth), static_cast<unsigned long long>(w.timerPCComm.ticks()),
        static_cast<unsigned long long>(w.timer1.ticks()));

    // Bytes are read as the port reports them: nothing is polled all day, and every frame is
    // taken at its length, before any deadline of the exchange has to tick.
    EXPECT_EQ(w.timerPCComm.ticks(), 0u);
    EXPECT_EQ(w.timer1.ticks(), 0u);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(received, autoSendFrames + 1);
    EXPECT_EQ(badFrames, 0);
    EXPECT_TRUE(w.dialogs.shown.empty());
    // The box shows the read's answer, the first frame of the day.
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(form.text(QStringLiteral("CH1")),
              fuzz::TenthsShown(static_cast<std::int16_t>(first[3] << 8 | first[4])));
    EXPECT_LE(growth, kGrowthBoundBytes);
    EXPECT_LE(peakGrowth, kGrowthBoundBytes);
}

}  // namespace
}  // namespace tqm::testing
