// The cost of one AppendMonitor as the monitor box fills up over a day: at 100, 10,000 and
// 100,000 lines, in the window's logic alone (its FormState) and in the real window, offscreen,
// where a line also goes into the text widget and is painted.
//
// Each sample is one AppendMonitor of a reply line as the request cycle writes it ("接收: ", a
// line break, the frame), in the widget case followed by the event processing that paints it.
// The logic's samples are wall-clock time (an append takes a tenth of a microsecond, too short
// for a CPU clock read by system call); the window's are the thread's CPU time, so that another
// program taking the CPU in the middle of a sample does not count as the append's cost.
// Samples are taken in short runs just above each size; small sizes are cleared (CLR) and
// refilled between runs so every sample sees nearly the stated size.
//
//   bench_monitor [--samples 200] [--sizes 100,10000,100000]
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/app_identity.h"
#include "app/windows/frm_main.h"
#include "bench/bench_util.h"
#include "mainwindow/main_window_logic.h"
#include "support/simulated_world.h"
#include "window/port_panel.h"

namespace {

using tqm::bench::MonotonicNs;

constexpr double kFlatRatio = 1.5;

const QString kLines[] = {
    QStringLiteral("发送: ") + QStringLiteral("\r\n") + QStringLiteral("01 03 00 00 00 01 84 0A"),
    QStringLiteral("接收: ") + QStringLiteral("\r\n") + QStringLiteral("01 03 02 01 0A 39 D1"),
};
// Each AppendMonitor above adds two lines (its own break and the one AppendMonitor adds).
constexpr int kLinesPerAppend = 2;

// Appends in the given window until the monitor holds at least `lines` lines.
class Filler {
  public:
    explicit Filler(tqm::frmMainLogic& logic) : logic_(logic) {}
    void Clear() {
        logic_.Click(QStringLiteral("Command23"));  // CLR: one space, no line
        lines_ = 0;
    }
    void FillTo(int lines) {
        while (lines_ < lines)
            Append();
    }
    void Append() {
        logic_.AppendMonitor(kLines[next_ ^= 1]);
        lines_ += kLinesPerAppend;
    }
    int lines() const { return lines_; }

  private:
    tqm::frmMainLogic& logic_;
    int lines_ = 0;
    int next_ = 0;
};

// The calling thread's CPU time: what an append costs, whatever else the machine runs
// meanwhile (a wall-clock sample that the scheduler interrupts shows the other program's time).
std::int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Samples (in microseconds, by `clock`) of one append at `size` lines; `after` runs inside the
// timing.
std::vector<double> Measure(Filler& filler, int size, int samples,
                            const std::function<void()>& after,
                            std::int64_t (*clock)() = &MonotonicNs) {
    // Short runs: a run adds at most a twentieth of the size, so the size holds.
    const int run = std::max(1, std::min(200, size / (20 * kLinesPerAppend)));
    std::vector<double> us;
    while (static_cast<int>(us.size()) < samples) {
        if (filler.lines() > size + size / 20 || filler.lines() < size) {
            filler.Clear();
            filler.FillTo(size);
            after();
        }
        for (int i = 0; i < run && static_cast<int>(us.size()) < samples; ++i) {
            const std::int64_t t0 = clock();
            filler.Append();
            after();
            us.push_back(static_cast<double>(clock() - t0) / 1e3);
        }
    }
    return us;
}

std::string ThousandsSep(int n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<std::size_t>(i), ",");
    return s;
}

void Report(const std::string& what, const std::vector<int>& sizes,
            const std::vector<tqm::bench::Summary>& at, int decimals) {
    std::string sizesText;
    std::string measured;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sizesText += (i ? " / " : "") + ThousandsSep(sizes[i]);
        measured += (i ? " / " : "") + tqm::bench::Fixed(at[i].median, decimals);
    }
    const double ratio = at.back().median / at.front().median;
    tqm::bench::PrintRow("3", "AppendMonitor, " + what + ", median at " + sizesText + " lines",
                         measured + " us", "last / first = " + tqm::bench::Fixed(ratio, 2),
                         "<= 1.5", tqm::bench::Verdict(ratio <= kFlatRatio));
    for (std::size_t i = 0; i < sizes.size(); ++i)
        std::printf("NOTE|3|%s at %d lines: median %s us, p95 %s us, mean %s us, max %s us\n",
                    what.c_str(), sizes[i], tqm::bench::Fixed(at[i].median, 3).c_str(),
                    tqm::bench::Fixed(at[i].p95, 3).c_str(),
                    tqm::bench::Fixed(at[i].mean, 3).c_str(),
                    tqm::bench::Fixed(at[i].max, 1).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"samples",
                 "samples per size (default 200 in the window, 10 times that in "
                 "the logic)",
                 "n", "200"});
    p.addOption(
        {"sizes", "monitor sizes in lines (default 100,10000,100000)", "list", "100,10000,100000"});
    p.process(app);
    const int samples = p.value("samples").toInt();
    std::vector<int> sizes;
    for (const QString& s : p.value("sizes").split(QLatin1Char(',')))
        sizes.push_back(s.toInt());
    if (samples < 1 || sizes.empty()) {
        std::fprintf(stderr, "usage: %s [--samples N] [--sizes a,b,c]\n", argv[0]);
        return 2;
    }

    std::vector<tqm::bench::Summary> logicAt;
    {
        tqm::testing::SimulatedWorld quiet;  // nothing of it runs here
        tqm::MainWindowLogic main(quiet.platform);
        tqm::frmMainLogic& logic = main.window();
        Filler filler(logic);
        for (int size : sizes)
            logicAt.push_back(tqm::bench::Summarise(Measure(filler, size, samples * 10, [] {})));
    }

    std::vector<tqm::bench::Summary> widgetAt;
    {
        tqm::testing::SimulatedWorld quiet;  // nothing of it runs here
        auto window =
            std::make_unique<tqm::frmMain>(quiet.platform, tqm::AppIdentity::Configured());
        window->show();
        QApplication::processEvents();
        Filler filler(window->logic());
        for (int size : sizes) {
            const std::int64_t t0 = MonotonicNs();
            widgetAt.push_back(tqm::bench::Summarise(Measure(
                filler, size, samples, [] { QApplication::processEvents(); }, &ThreadCpuNs)));
            std::fprintf(stderr, "window at %d lines: %.1f s with filling\n", size,
                         static_cast<double>(MonotonicNs() - t0) / 1e9);
        }
    }

    Report("window logic (FormState)", sizes, logicAt, 3);
    Report("window offscreen (FormState + QPlainTextEdit, painted; thread CPU time)", sizes,
           widgetAt, 1);
    return 0;
}
