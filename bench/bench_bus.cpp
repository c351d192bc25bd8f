// The bus in virtual time: the survey's sweep and whole run, and polling several stations, over
// the test world's simulated line with modules on it, driven through the command line's
// exchange core (Link) as tqm8lk-cli drives it. Beside each figure stands its arithmetic floor,
// added up from the line's characters rather than taken from the run:
//   the sweep of an empty line: per address the 8-character request and the time-out (the
//   answer's 15 characters rounded up to the millisecond, and the 10 ms turnaround allowance);
//   the whole survey: that for each of the 48 settings' probes and each address at the one
//   setting that answers;
//   polling: per exchange 3.5 characters of quiet, the request, 3.5 characters for the module to
//   hear its end, the 7-character answer, and the module's own turnaround (5 ms), shown also
//   without it.
//
// The trend window's polling of the same five stations (定时读取, 连续, through the window's
// request cycle and exchange) stands beside it against the same floor.
//
//   bench_bus
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "bench/bench_util.h"
#include "bus/line_timing.h"
#include "bus/survey.h"
#include "cli/link.h"
#include "module/registers.h"
#include "tests/bus/bus_world.h"
#include "tests/window/window_world.h"
#include "window/request_cycle.h"
#include "window/trend_feed.h"

namespace {

using tqm::testing::BusWorld;

std::string Seconds(std::uint64_t us) {
    return tqm::bench::Fixed(static_cast<double>(us) / 1e6, 2) + " s";
}

void Sweep() {
    BusWorld w;
    w.onLine(247);  // so that the setting answers the probe and is swept: 246 addresses empty
    tqm::SurveyOptions o;
    o.settings = {tqm::LineSettings{}};
    tqm::BusSurvey survey(o);
    const std::uint64_t start = w.lineClock.NowUs();
    w.Drive(survey);
    const std::uint64_t took = w.lineClock.NowUs() - start;
    tqm::bench::PrintRow(
        "9", "survey: 9600 8N1 only, 247 addresses, one module", Seconds(took) + " (virtual)",
        Seconds(survey.SettingsEstimateUs() + survey.SweepEstimateUs(tqm::LineSettings{})), "10 s",
        tqm::bench::Verdict(took <= 10'000'000));
}

void WholeSurvey() {
    BusWorld w;
    for (const std::uint8_t a : {1, 7, 9, 100, 247})
        w.onLine(a);
    tqm::BusSurvey survey;
    const std::uint64_t start = w.lineClock.NowUs();
    w.Drive(survey);
    const std::uint64_t took = w.lineClock.NowUs() - start;
    tqm::bench::PrintRow(
        "9", "survey: 48 settings, 5 modules at 9600 8N1", Seconds(took) + " (virtual)",
        Seconds(survey.SettingsEstimateUs() + survey.SweepEstimateUs(tqm::LineSettings{})), "30 s",
        tqm::bench::Verdict(took <= 30'000'000));
}

void Polling() {
    BusWorld w;
    const std::uint8_t stations[] = {1, 7, 9, 20, 33};
    for (const std::uint8_t a : stations)
        w.onLine(a);
    QString why;
    w.link.Open(BusWorld::kPort, tqm::LineSettings{}, why);
    const tqm::Request one = tqm::ReadRequest(1, tqm::reg::kTemperature);
    const std::uint32_t timeoutMs = tqm::AnswerTimeoutMs(tqm::LineSettings{}, one, 10);
    constexpr int kRounds = 200;
    const std::uint64_t start = w.lineClock.NowUs();
    for (int r = 0; r < kRounds; ++r) {
        for (const std::uint8_t a : stations)
            w.link.Exchange(tqm::ReadRequest(a, tqm::reg::kTemperature), timeoutMs);
    }
    const std::uint64_t took = w.lineClock.NowUs() - start;
    const double perSecond = kRounds * 5 * 1e6 / static_cast<double>(took);
    // The characters alone, and with the module's own 5 ms before each answer: no master polls
    // faster than the module answers.
    const double charsUs =
        static_cast<double>(tqm::AnsweredExchangeFloorUs(tqm::LineSettings{}, one));
    const double chars = 1e6 / charsUs;
    const double wire = 1e6 / (charsUs + 5000);
    tqm::bench::PrintRow("9", "watch: 5 stations at 9600 8N1, exchanges a second",
                         tqm::bench::Fixed(perSecond, 1) + " (virtual, " +
                             tqm::bench::Fixed(100 * perSecond / wire, 0) + " %)",
                         tqm::bench::Fixed(wire, 1) + " (characters and 5 ms turnaround; " +
                             tqm::bench::Fixed(chars, 1) + " characters alone)",
                         "80 %", tqm::bench::Verdict(perSecond >= 0.8 * wire));
}

void WindowPolling() {
    tqm::testing::WindowWorld w;
    const std::uint8_t stations[] = {1, 7, 9, 20, 33};
    std::vector<std::unique_ptr<tqm::ModuleModel>> modules;
    w.ports.addPort(1);
    for (const std::uint8_t a : stations) {
        tqm::ModuleConfig c;
        c.address = a;
        modules.push_back(std::make_unique<tqm::ModuleModel>(c, 0));
        w.ports.join(1, *modules.back());
    }
    w.settings.values[QStringLiteral("Config/ComPort")] = QStringLiteral("1");
    w.settings.values[QStringLiteral("Config/Baudrate")] = QStringLiteral("5");  // 9600
    w.load();
    tqm::testing::VirtualTimer poll{w.sched};
    tqm::testing::VirtualTimer redraw{w.sched};
    tqm::TrendFeed feed(tqm::TrendFeed::Window{w.window->requests(), w.window->clicks(), *w.window,
                                               w.form(), w.dialogs, w.settings},
                        poll, redraw);
    w.window->Click(QStringLiteral("cmdOpenPort"));
    int exchanges = 0;
    w.window->requests().exchange().Finished.connect(
        [&exchanges](const tqm::Request&, const tqm::Outcome& o) { exchanges += o.ok(); });
    feed.setStations({std::begin(stations), std::end(stations)});
    feed.setContinuous(true);
    constexpr std::uint64_t kRunMs = 60 * 1000;
    const std::uint64_t start = w.sched.now();
    feed.setPolling(true, 1);
    w.sched.advance(kRunMs);
    feed.setPolling(false, 1);
    const double perSecond = exchanges * 1000.0 / static_cast<double>(w.sched.now() - start);
    const tqm::Request one = tqm::ReadRequest(1, tqm::reg::kTemperature);
    const double charsUs =
        static_cast<double>(tqm::AnsweredExchangeFloorUs(tqm::LineSettings{}, one));
    const double wire = 1e6 / (charsUs + 5000);
    tqm::bench::PrintRow("9",
                         "trend window: 5 stations at 9600 8N1, continuous, exchanges a second",
                         tqm::bench::Fixed(perSecond, 1) + " (virtual, " +
                             tqm::bench::Fixed(100 * perSecond / wire, 0) + " %)",
                         tqm::bench::Fixed(wire, 1) + " (characters and 5 ms turnaround)", "80 %",
                         tqm::bench::Verdict(perSecond >= 0.8 * wire));
    w.window->Unload();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Sweep();
    WholeSurvey();
    Polling();
    WindowPolling();
    return 0;
}
