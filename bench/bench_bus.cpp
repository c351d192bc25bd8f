// The bus in virtual time: the survey's sweep and whole run, and polling several stations, over
// the test world's simulated line with modules on it, driven through the command line's
// exchange core (Link) as tqm8lk-cli drives it. Beside each figure stands its floor or its
// reference, added up from the line's characters rather than taken from the run:
//   the sweep of 247 addresses on an ideal line (a module that answers in 5 ms): beside a
//   libmodbus client's 24 ms time-out from each write; on a line whose module takes 150 ms:
//   beside 247 times the request's characters and the turnaround the survey learned;
//   the whole survey: beside what it said it would take (the probes, the sweep of each setting
//   that answered, what each module found adds);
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

// The survey at 9600 8N1 only, one module at 247 taking `turnaroundMs` to answer: the time of
// its sweep's 247 reads (the module's identity reads after them not counted, as a client reading
// each address once makes none), the whole run, in virtual time, and the turnaround learned.
struct SweepRun {
    std::uint64_t sweepUs = 0;
    std::uint64_t wholeUs = 0;
    std::uint64_t learnedUs = 0;
    std::uint32_t waitMs = 0;
    std::uint64_t estimateUs = 0;  // the probe, the sweep and one module, as said
    std::size_t found = 0;
};

SweepRun SweepAt(std::uint32_t turnaroundMs) {
    BusWorld w;
    w.onLine(247, tqm::LineSettings{}, 0, turnaroundMs);
    tqm::SurveyOptions o;
    o.settings = {tqm::LineSettings{}};
    tqm::BusSurvey survey(o);
    SweepRun r;
    const std::uint64_t start = w.lineClock.NowUs();
    std::uint64_t sweepStart = 0;
    std::uint64_t sweepEnd = 0;
    const tqm::SurveyReport report = w.Drive(survey, [&](const tqm::BusSurvey& s) {
        if (sweepStart == 0 && s.phase() == tqm::SurveyPhase::Sweep)
            sweepStart = w.lineClock.NowUs();
        // The module at 247 is the sweep's last read: its identity reads follow.
        if (sweepEnd == 0 && s.phase() == tqm::SurveyPhase::Identify)
            sweepEnd = w.lineClock.NowUs();
        return false;
    });
    r.wholeUs = w.lineClock.NowUs() - start;
    r.sweepUs = sweepStart > 0 && sweepEnd > sweepStart ? sweepEnd - sweepStart : 0;
    r.learnedUs = survey.LearnedTurnaroundUs(0).value_or(0);
    r.waitMs = survey.SweepTimeoutMs(0);
    r.estimateUs =
        survey.SettingsEstimateUs() + survey.SweepEstimateUs(0) + survey.ModuleEstimateUs(0);
    r.found = report.stations.size();
    return r;
}

std::string Learned(const SweepRun& r) {
    return "learned " + tqm::bench::Fixed(static_cast<double>(r.learnedUs) / 1000, 1) + " ms, " +
           std::to_string(r.waitMs) + " ms an address";
}

void Sweep() {
    // A libmodbus client waits 24 ms from each request's write: 247 x 24 ms at the least.
    const SweepRun r = SweepAt(5);
    constexpr std::uint64_t kLibmodbusUs = 247u * 24000u;
    tqm::bench::PrintRow("9", "survey: sweep of 247 addresses at 9600 8N1, module at 5 ms",
                         Seconds(r.sweepUs) + " (virtual; " + Learned(r) + ")",
                         Seconds(kLibmodbusUs) + " (247 x libmodbus's 24 ms time-out)", "no slower",
                         tqm::bench::Verdict(r.sweepUs <= kLibmodbusUs && r.found == 1));
    tqm::bench::PrintRow("9", "survey: 9600 8N1 only, whole, module at 5 ms",
                         Seconds(r.wholeUs) + " (virtual)", Seconds(r.estimateUs) + " (said)",
                         "as said", tqm::bench::Verdict(r.wholeUs <= r.estimateUs));
}

void SlowSweep() {
    // The floor: each address's request on the wire and the module's turnaround as learned.
    const SweepRun r = SweepAt(150);
    const std::uint64_t floorUs = 247u * (tqm::WireUs(tqm::LineSettings{}, 8) + r.learnedUs);
    const double ratio = static_cast<double>(r.sweepUs) / static_cast<double>(floorUs);
    tqm::bench::PrintRow(
        "9", "survey: sweep of 247 addresses at 9600 8N1, module at 150 ms",
        Seconds(r.sweepUs) + " (virtual; " + Learned(r) + "; " + tqm::bench::Fixed(ratio, 2) + "x)",
        Seconds(floorUs) + " (247 x request and learned turnaround)", "1.2x",
        tqm::bench::Verdict(ratio <= 1.2 && r.found == 1));
    tqm::bench::PrintRow("9", "survey: 9600 8N1 only, whole, module at 150 ms",
                         Seconds(r.wholeUs) + " (virtual)", Seconds(r.estimateUs) + " (said)",
                         "as said", tqm::bench::Verdict(r.wholeUs <= r.estimateUs));
}

void WholeSurvey() {
    BusWorld w;
    for (const std::uint8_t a : {1, 7, 9, 100, 247})
        w.onLine(a);
    tqm::BusSurvey survey;
    const std::uint64_t start = w.lineClock.NowUs();
    const tqm::SurveyReport report = w.Drive(survey);
    const std::uint64_t took = w.lineClock.NowUs() - start;
    // The 47 silent settings' probes wait the 1 s ceiling each: the price of not assuming a
    // turnaround.
    std::uint64_t said = survey.SettingsEstimateUs();
    for (std::size_t s = 0; s < survey.answering().size(); ++s)
        said += survey.SweepEstimateUs(s) + 5 * survey.ModuleEstimateUs(s);
    tqm::bench::PrintRow(
        "9", "survey: 48 settings, 5 modules at 9600 8N1",
        Seconds(took) + " (virtual), " + std::to_string(report.stations.size()) + " found",
        Seconds(said) + " (said)", "as said",
        tqm::bench::Verdict(took <= said && report.stations.size() == 5));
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
    tqm::TrendFeed feed(
        tqm::TrendFeed::Window{w.window->requests(), *w.window, w.form(), w.dialogs, w.settings},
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
    SlowSweep();
    WholeSurvey();
    Polling();
    WindowPolling();
    return 0;
}
