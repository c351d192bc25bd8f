// The monitor and the trend over long sessions.
//
//   --measure week    the whole tool (main window offscreen) with a module auto-sending once a
//                     second for a week of virtual time: resident memory at the end (target
//                     under 80 MiB), and beside it the growth a day brings when the monitor is
//                     not bounded (the tool before its line limit), measured the same way
//   --measure append  one AppendMonitor at 20,000 shown lines (painted, thread CPU time) beside a
//                     bare QPlainTextEdit::appendPlainText with the same block limit
//   --measure trend   the trend window (span "all") with a day of samples, one new sample a
//                     second in real time: process CPU per second, beside the same window idle
//
// Virtual time drives the serial line and the module (tests/support); only the widgets run on
// the real event loop, which is given its turn every ten virtual minutes.
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/startup/app_identity.h"
#include "app/windows/frm_main.h"
#include "app/windows/frm_trend.h"
#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "module/auto_sent.h"
#include "rtu/frame_helpers.h"
#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/qt_window_timers.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"
#include "window/monitor_log.h"
#include "window/platform.h"
#include "window/port_panel.h"
#include "window/request_cycle.h"
#include "window/trend_feed.h"

namespace {

using tqm::bench::Fixed;
using tqm::bench::PrintRow;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::uint64_t kDayMs = 24ULL * 3600 * 1000;
constexpr std::uint64_t kStepMs = 10ULL * 60 * 1000;
constexpr double kWeekTargetMiB = 80;

double ResidentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

std::int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t ProcessCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The tool's platform in virtual time with a module on COM1 that auto-sends once a second.
struct WeekPlatform : tqm::testing::SimulatedWorld {
    tqm::ModuleModel module;

    static tqm::ModuleConfig AutoSending() {
        tqm::ModuleConfig c;
        c.autoSend = true;
        c.intervalS = 1;
        return c;
    }
    WeekPlatform() : module(AutoSending(), 0) {
        ports.addPort(1);
        ports.attach(1, module);
        settings.values[QStringLiteral("Config/ComPort")] = QStringLiteral("1");
        settings.values[QStringLiteral("Config/Baudrate")] = QStringLiteral("5");
    }
    ~WeekPlatform() { ports.detach(1); }
};

// Runs the tool for `days` of virtual time; returns resident MiB after each day.
std::vector<double> RunDays(int days, bool bounded, const QString& logFolder) {
    WeekPlatform p;
    auto window = std::make_unique<tqm::frmMain>(p.platform, tqm::AppIdentity::Configured());
    window->trendFeed().setWallClock(
        [&p] { return 1'800'000'000'000LL + static_cast<qint64>(p.sched.now()); });
    window->logic().monitor().setLogFolder(logFolder);
    window->Load();
    window->show();
    window->logic().Click(QStringLiteral("cmdOpenPort"));
    if (bounded) {
        window->logic().monitor().setLogToFile(true);
    } else {
        // The monitor as it was: every line kept, in the logic and in the box.
        window->logic().form().setLineLimit(QStringLiteral("txtMonitor"), 0);
        if (auto* box =
                qobject_cast<QPlainTextEdit*>(window->control(QStringLiteral("txtMonitor"))))
            box->setMaximumBlockCount(0);
    }
    QApplication::processEvents();
    std::vector<double> rss;
    for (int d = 0; d < days; ++d) {
        for (std::uint64_t t = 0; t < kDayMs; t += kStepMs) {
            p.sched.advance(kStepMs);
            QApplication::processEvents();
        }
        rss.push_back(ResidentMiB());
        std::fprintf(stderr, "%s day %d: %.1f MiB resident, %zu trend samples, %d lines shown\n",
                     bounded ? "bounded" : "unbounded", d + 1, rss.back(),
                     window->trendFeed().model().size(),
                     int(window->logic().form().text(QStringLiteral("txtMonitor")).count('\n')));
    }
    window->logic().Unload();
    return rss;
}

void MeasureWeek(int days) {
    QTemporaryDir logs;
    const double before = ResidentMiB();
    const std::vector<double> bounded = RunDays(days, true, logs.path());
    const double end = bounded.back();
    PrintRow("7",
             "resident memory after " + std::to_string(days) +
                 " days of auto-send at 1 frame/s (virtual time, window offscreen, logging on)",
             Fixed(end, 1) + " MiB",
             "at start " + Fixed(before, 1) + " MiB; day 1 " + Fixed(bounded.front(), 1) + " MiB",
             "< 80 MiB", tqm::bench::Verdict(end < kWeekTargetMiB));
    const std::vector<double> unbounded = RunDays(1, false, logs.path());
    // The first day of the unbounded run starts from what the bounded run left allocated;
    // its growth is measured against the resident size after the same first day bounded.
    const double growth = unbounded.front() - bounded.front();
    PrintRow("7",
             "  the same without the monitor's line limit (the tool before it): growth in a day",
             "+" + Fixed(growth, 1) + " MiB/day",
             "bounded: +" + Fixed((end - bounded.front()) / std::max(1, days - 1), 2) +
                 " MiB/day after day 1",
             "-", "-");
    for (std::size_t d = 0; d < bounded.size(); ++d)
        std::printf("NOTE|6|bounded, after day %zu: %.1f MiB resident\n", d + 1, bounded[d]);
}

// AppendMonitor at `lines` shown lines beside a bare QPlainTextEdit with the same block limit.
void MeasureAppend(int samples) {
    const int shown = tqm::MonitorLog::kMonitorLines;
    const QString line =
        QStringLiteral("接收: ") + QStringLiteral("\r\n") + QStringLiteral("01 03 02 01 0A 39 D1");
    std::vector<double> tool;
    std::vector<double> bare;
    {
        WeekPlatform p;
        auto window = std::make_unique<tqm::frmMain>(p.platform, tqm::AppIdentity::Configured());
        window->Load();
        window->show();
        for (int i = 0; i < shown; ++i)
            window->logic().AppendMonitor(line);
        QApplication::processEvents();
        for (int i = 0; i < samples; ++i) {
            const std::int64_t t0 = ThreadCpuNs();
            window->logic().AppendMonitor(line);
            QApplication::processEvents();
            tool.push_back(double(ThreadCpuNs() - t0) / 1e3);
        }
        window->logic().Unload();
    }
    {
        // The same box (size, font, wrapping, scroll bar) as the monitor, alone.
        WeekPlatform p;
        auto window = std::make_unique<tqm::frmMain>(p.platform, tqm::AppIdentity::Configured());
        auto* box = qobject_cast<QPlainTextEdit*>(window->control(QStringLiteral("txtMonitor")));
        auto* edit = new QPlainTextEdit;
        edit->setReadOnly(true);
        edit->setUndoRedoEnabled(false);
        edit->setFont(box->font());
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->resize(box->size());
        edit->setMaximumBlockCount(shown + 1);
        edit->show();
        window.reset();
        const QString plain = QStringLiteral("接收: \n01 03 02 01 0A 39 D1");
        for (int i = 0; i < shown; ++i)
            edit->appendPlainText(plain);
        QApplication::processEvents();
        for (int i = 0; i < samples; ++i) {
            const std::int64_t t0 = ThreadCpuNs();
            edit->appendPlainText(plain);
            QApplication::processEvents();
            bare.push_back(double(ThreadCpuNs() - t0) / 1e3);
        }
        delete edit;
    }
    const auto t = tqm::bench::Summarise(tool);
    const auto b = tqm::bench::Summarise(bare);
    PrintRow("7",
             "AppendMonitor at 20,000 shown lines (offscreen, painted; thread CPU): median / p95",
             Fixed(t.median, 1) + " / " + Fixed(t.p95, 1) + " us",
             "bare appendPlainText, same limit: " + Fixed(b.median, 1) + " / " + Fixed(b.p95, 1) +
                 " us (x" + Fixed(t.median / b.median, 2) + ")",
             "<= 1.5 x bare", tqm::bench::Verdict(t.median <= 1.5 * b.median));
}

// Process CPU per second of the trend window over `seconds` of real time in the event loop,
// with or without a new temperature reply each second.
double TrendCpuPerSecond(tqm::frmMain& window, int seconds, bool feed, int* frames) {
    // A frame the module sends by itself every second, 25.0 °C, straight into the feed.
    const tqm::AutoSentFrame sample{1, 250, 7};
    QTimer sampler;
    sampler.setInterval(1000);
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { window.logic().requests().exchange().AutoSent.raise(sample); });
    if (feed)
        sampler.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    const int before = window.trendWindow()->frames();
    const std::int64_t c0 = ProcessCpuNs();
    loop.exec();
    *frames = window.trendWindow()->frames() - before;
    return double(ProcessCpuNs() - c0) / 1e6 / seconds;
}

void MeasureTrend(int seconds) {
    WeekPlatform p;
    // Real seconds in the event loop: the trend's timers are Qt timers, as the program's.
    tqm::testing::QtWindowTimers timers;
    tqm::Platform platform{
        p.platform.sio,         p.platform.clock,           p.platform.pump,
        p.platform.dialogs,     p.platform.settings,        p.platform.files,
        p.platform.timerPCComm, p.platform.Timer1,          timers.trendPoll,
        timers.trendRedraw,     p.platform.calibrationPace, p.platform.recordsRetry,
        p.platform.ports};
    auto window = std::make_unique<tqm::frmMain>(platform, tqm::AppIdentity::Configured());
    window->Load();
    window->show();
    // A day of samples at one a second, drifting, ending now.
    tqm::TemperatureTrend& model = window->trendFeed().model();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 tick = window->trendFeed().nowTick();
    for (qint64 i = 86400; i > 0; --i)
        model.Add(tick - i * 1000, now - i * 1000, 20 + 5 * std::sin(double(i) / 3600.0));
    tqm::frmTrend& trend = window->ShowTrend();
    trend.setSpanIndex(3);  // 全部: every sample of the day is decimated at each frame
    QApplication::processEvents();
    int idleFrames = 0;
    int busyFrames = 0;
    const double idle = TrendCpuPerSecond(*window, seconds, false, &idleFrames);
    const double busy = TrendCpuPerSecond(*window, seconds, true, &busyFrames);
    PrintRow("8",
             "trend window, span all, a day of samples + 1 sample/s: CPU per second (offscreen)",
             Fixed(busy, 2) + " ms/s", "idle window: " + Fixed(idle, 2) + " ms/s", "-", "-");
    std::printf("NOTE|7|trend over %d s: %d frames drawn with samples, %d idle\n", seconds,
                busyFrames, idleFrames);
    window->logic().Unload();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tqm::bench::PrivateHome home;
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"measure", "week, append or trend", "what", "week"});
    p.addOption({"days", "virtual days of the week run (default 7)", "n", "7"});
    p.addOption({"samples", "appends measured (default 500)", "n", "500"});
    p.addOption({"seconds", "real seconds of each trend interval (default 20)", "n", "20"});
    p.process(app);
    const QString what = p.value("measure");
    if (what == "week")
        MeasureWeek(std::max(2, p.value("days").toInt()));
    else if (what == "append")
        MeasureAppend(std::max(1, p.value("samples").toInt()));
    else if (what == "trend")
        MeasureTrend(std::max(1, p.value("seconds").toInt()));
    else
        return 2;
    return 0;
}
