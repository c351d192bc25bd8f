// Click to value over a pseudo-terminal: from the press of the temperature's read button to the
// decoded value standing in the window's control, with the real back-end, real timers and the
// real main window (offscreen), against tqm8lk-sim, which puts its reply on the line at line
// speed. Each sample is set beside what the line itself takes, the floor:
//     the request's 8 characters on the wire
//   + 3.5 characters of silence, by which the module knows the request has ended
//   + the module's turnaround and its reply's 7 characters (the simulator's RX to TX lines)
// The tool's own share is the time from the reply's last byte to the value shown.
//
//   bench_reply_latency --sim <tqm8lk-sim> [--reads 200] [--baud 9600]
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/platform/qt_platform.h"
#include "app/startup/app_identity.h"
#include "app/windows/frm_main.h"
#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "bench/sim_child.h"
#include "window/port_panel.h"

namespace {

using tqm::bench::MonotonicNs;
using tqm::bench::NsToMs;

constexpr int kGiveUpMs = 3000;

struct Sample {
    double total = 0;     // click -> value in the control
    double floor = 0;     // what the line takes (see above)
    double afterTx = 0;   // the reply's last byte written -> value in the control
    double overhead = 0;  // total - floor
};

class LatencyRun {
  public:
    LatencyRun(tqm::frmMain& window, tqm::bench::SimChild& sim, int reads, int baud,
               QEventLoop& loop)
        : window_(window), sim_(sim), reads_(reads), charMs_(10000.0 / baud), loop_(loop) {
        auto* ch1 = qobject_cast<QLineEdit*>(window_.control(QStringLiteral("CH1")));
        QObject::connect(ch1, &QLineEdit::textChanged, [this](const QString& text) {
            if (waiting_ && !text.trimmed().isEmpty())
                Shown(MonotonicNs(), text);
        });
        giveUp_.setSingleShot(true);
        QObject::connect(&giveUp_, &QTimer::timeout, [this] {
            ++missed_;
            waiting_ = false;
            Next();
        });
    }

    void Next() {
        if (static_cast<int>(samples_.size()) + missed_ >= reads_) {
            loop_.quit();
            return;
        }
        // A random pause before each read, so that no read falls at the same point of any
        // periodic work of the machine.
        const int pauseMs = std::uniform_int_distribution<int>(0, 49)(rng_) + 20;
        QTimer::singleShot(pauseMs, Qt::PreciseTimer, [this] { Read(); });
    }

    const std::vector<Sample>& samples() const { return samples_; }
    int missed() const { return missed_; }

  private:
    void Read() {
        lineBefore_ = sim_.LineCount() - 1;
        waiting_ = true;
        giveUp_.start(kGiveUpMs);
        clickNs_ = MonotonicNs();
        // The temperature group's read: blanks CH1, sends 01 03 00 00 00 01.
        window_.logic().Click(QStringLiteral("Command8"));
    }

    void Shown(std::int64_t shownNs, const QString& text) {
        waiting_ = false;
        giveUp_.stop();
        const long rx = sim_.WaitFor(" RX ", lineBefore_, 1000);
        const long tx = rx < 0 ? -1 : sim_.WaitFor(" TX ", rx, 1000);
        bool ok = false;
        text.trimmed().toDouble(&ok);
        if (tx < 0 || !ok) {
            std::fprintf(stderr, "read %zu: incomplete sample (value \"%s\")\n",
                         samples_.size() + 1, text.toUtf8().constData());
            ++missed_;
            Next();
            return;
        }
        const std::int64_t rxNs = sim_.LineAt(rx).ns;
        const std::int64_t txNs = sim_.LineAt(tx).ns;
        Sample s;
        s.total = NsToMs(shownNs - clickNs_);
        s.floor = 8 * charMs_ + 3.5 * charMs_ + NsToMs(txNs - rxNs);
        s.afterTx = NsToMs(shownNs - txNs);
        s.overhead = s.total - s.floor;
        samples_.push_back(s);
        Next();
    }

    tqm::frmMain& window_;
    tqm::bench::SimChild& sim_;
    const int reads_;
    const double charMs_;  // one character of 10 bits
    // A loop of its own: quitting the application would close (and delete) the window.
    QEventLoop& loop_;
    std::mt19937 rng_{20240611};
    QTimer giveUp_;
    bool waiting_ = false;
    long lineBefore_ = -1;
    std::int64_t clickNs_ = 0;
    std::vector<Sample> samples_;
    int missed_ = 0;
};

std::vector<double> Column(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> v;
    for (const Sample& s : samples)
        v.push_back(s.*field);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    tqm::bench::PrivateHome home;
    if (!home.valid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only the simulator's port is listed: no system serial port is opened, not even to list it.
    qputenv(tqm::kOnlyListedPortsVariable, "1");

    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"sim", "tqm8lk-sim to start", "path"});
    p.addOption({"reads", "number of reads (default 200)", "n", "200"});
    p.addOption({"baud", "line speed (default 9600)", "rate", "9600"});
    p.process(app);
    if (!p.isSet("sim")) {
        std::fprintf(stderr, "usage: %s --sim <tqm8lk-sim> [--reads N] [--baud RATE]\n", argv[0]);
        return 2;
    }
    const int reads = p.value("reads").toInt();
    const QString baud = p.value("baud");

    tqm::bench::SimChild sim;
    std::string error;
    const std::string link = (home.path() + QStringLiteral("/ttyBENCH")).toStdString();
    if (!sim.Start(p.value("sim").toStdString(),
                   {"--com", "1", "--link", link, "--seed", "1", "--baud", baud.toStdString()},
                   error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    tqm::QtPlatform platform;
    auto* window = new tqm::frmMain(platform.platform(), tqm::AppIdentity::Configured());
    window->Load();
    window->show();
    tqm::frmMainLogic& logic = window->logic();
    tqm::FormState& form = logic.form();
    form.UserPicked(QStringLiteral("ComboPort"),
                    int(form.items(QStringLiteral("ComboPort")).indexOf(QStringLiteral("COM1"))));
    form.UserPicked(QStringLiteral("Combt"),
                    int(form.items(QStringLiteral("Combt")).indexOf(baud)));
    const long before = sim.LineCount() - 1;
    logic.Click(QStringLiteral("cmdOpenPort"));
    if (logic.oComm() == nullptr || !logic.oComm()->PortOpen() ||
        sim.WaitFor("client opened the port", before, 5000) < 0) {
        std::fprintf(stderr, "the window could not open the simulator's port: %s\n%s\n",
                     logic.oComm() ? logic.oComm()->LastOpenError().toUtf8().constData() : "",
                     sim.Output().c_str());
        return 1;
    }

    QEventLoop loop;
    LatencyRun run(*window, sim, reads, baud.toInt(), loop);
    run.Next();
    loop.exec();
    logic.Click(QStringLiteral("cmdClosePort"));
    delete window;
    sim.Stop();

    const auto& samples = run.samples();
    if (samples.empty()) {
        std::fprintf(stderr, "no reply was read\n");
        return 1;
    }
    using tqm::bench::Fixed;
    const auto total = tqm::bench::Summarise(Column(samples, &Sample::total));
    const auto floor = tqm::bench::Summarise(Column(samples, &Sample::floor));
    const auto over = tqm::bench::Summarise(Column(samples, &Sample::overhead));
    const auto after = tqm::bench::Summarise(Column(samples, &Sample::afterTx));

    tqm::bench::PrintRow(
        "1",
        "click to value (" + std::to_string(samples.size()) + " reads at " + baud.toStdString() +
            " baud): median / p95",
        Fixed(total.median, 1) + " / " + Fixed(total.p95, 1) + " ms",
        "floor " + Fixed(floor.median, 1) + " / " + Fixed(floor.p95, 1) + " ms (wire + module)",
        "median <= floor + 5 ms", tqm::bench::Verdict(total.median <= floor.median + 5.0));
    tqm::bench::PrintRow("1", "  reply's last byte to value shown: median / p95",
                         Fixed(after.median, 2) + " / " + Fixed(after.p95, 2) + " ms", "0 ms", "-",
                         "-");
    std::printf("NOTE|1|click to value minus floor: median %s, min %s, max %s ms; lost reads %d\n",
                Fixed(over.median, 2).c_str(), Fixed(over.min, 2).c_str(),
                Fixed(over.max, 2).c_str(), run.missed());
    std::printf(
        "NOTE|1|the simulator hears the request's end after its characters' time and "
        "its own frame gap (3.5 characters, at least 4 ms), as a module on a line does\n");
    return run.missed() > reads / 10 ? 1 : 0;
}
