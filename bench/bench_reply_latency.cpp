// Reply latency over a pseudo-terminal: from the simulator writing the last byte of a reply to
// the decoded value standing in the window's control, with the real back-end, real timers and
// the real main window (offscreen). Each sample is also split at the poll that read the last
// byte and at OnComm, so the designed delay of that very sample is known:
//     poll phase (0 to 50 ms, wherever the byte fell between two polls)
//   + 150 ms     end of burst: the first poll strictly more than 100 ms after the reading one
//   + 300 ms     the reply timer
// and whatever the window adds on top of that is the overhead. (A burst may also end at the
// poll 100 ms after the reading one, see Shown; its design then has 100 ms there.)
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

#include "app/frm_main.h"
#include "app/qt_platform.h"
#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "bench/sim_child.h"
#include "config/frm_main_logic.h"
#include "serial/ccomm.h"

namespace {

using tqm::bench::MonotonicNs;
using tqm::bench::NsToMs;

constexpr int kPollMs = tqm::cComm::kPollMs;
constexpr int kEndOfBurstMs = 150;  // three polls: the first one more than 100 ms after reading
constexpr int kReplyTimerMs = 300;
constexpr int kGiveUpMs = 3000;

struct Sample {
    double total = 0;     // last byte written -> value in the control
    double phase = 0;     // last byte written -> the poll that read it
    double burst = 0;     // that poll -> OnComm
    double timer = 0;     // OnComm -> value in the control
    double design = 0;    // phase + 150 + 300
    double overhead = 0;  // total - design
};

class LatencyRun {
  public:
    LatencyRun(tqm::frmMain& window, tqm::Platform& platform, tqm::bench::SimChild& sim, int reads,
               QEventLoop& loop)
        : window_(window), sim_(sim), reads_(reads), loop_(loop) {
        tqm::frmMainLogic& logic = window_.logic();
        // Listeners connected after the window's own: they run once the window has done its
        // part of the same tick or event.
        platform.timerPCComm.Tick.connect([this, &logic] {
            if (logic.oComm() != nullptr && logic.oComm()->ReadCount() > 0)
                lastReadPollNs_ = MonotonicNs();
        });
        logic.oComm()->OnComm.connect([this] { onCommNs_ = MonotonicNs(); });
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
        // A random pause before each read spreads the last byte over the whole poll period;
        // without it every reply would fall at the same point between two polls.
        const int pauseMs = std::uniform_int_distribution<int>(0, kPollMs - 1)(rng_) + 20;
        QTimer::singleShot(pauseMs, Qt::PreciseTimer, [this] { Read(); });
    }

    const std::vector<Sample>& samples() const { return samples_; }
    int missed() const { return missed_; }
    int early() const { return early_; }

  private:
    void Read() {
        lineBefore_ = sim_.LineCount() - 1;
        lastReadPollNs_ = 0;
        onCommNs_ = 0;
        waiting_ = true;
        giveUp_.start(kGiveUpMs);
        // The temperature group's read: blanks CH1, sends 01 03 00 00 00 01.
        window_.logic().Click(QStringLiteral("Command8"));
    }

    void Shown(std::int64_t shownNs, const QString& text) {
        waiting_ = false;
        giveUp_.stop();
        const long tx = sim_.WaitFor(" TX ", lineBefore_, 1000);
        bool ok = false;
        text.trimmed().toDouble(&ok);
        if (tx < 0 || !ok || lastReadPollNs_ == 0 || onCommNs_ == 0) {
            std::fprintf(stderr, "read %zu: incomplete sample (value \"%s\")\n",
                         samples_.size() + 1, text.toUtf8().constData());
            ++missed_;
            Next();
            return;
        }
        const std::int64_t lastByteNs = sim_.LineAt(tx).ns;
        Sample s;
        s.total = NsToMs(shownNs - lastByteNs);
        s.phase = NsToMs(lastReadPollNs_ - lastByteNs);
        s.burst = NsToMs(onCommNs_ - lastReadPollNs_);
        s.timer = NsToMs(shownNs - onCommNs_);
        // A timer tick comes up to a millisecond after its time, and the tick count has whole
        // milliseconds, so the poll 100 ms after the reading one may already find more than
        // 100 ms of silence and end the burst there: by the rule, one poll early. Anything
        // later than the third poll is not the rule's and counts as overhead.
        int endOfBurstMs = kEndOfBurstMs;
        if (s.burst < kEndOfBurstMs - kPollMs / 2) {
            endOfBurstMs -= kPollMs;
            ++early_;
        }
        s.design = s.phase + endOfBurstMs + kReplyTimerMs;
        s.overhead = s.total - s.design;
        samples_.push_back(s);
        Next();
    }

    tqm::frmMain& window_;
    tqm::bench::SimChild& sim_;
    const int reads_;
    // A loop of its own: quitting the application would close (and delete) the window.
    QEventLoop& loop_;
    std::mt19937 rng_{20240611};
    QTimer giveUp_;
    bool waiting_ = false;
    long lineBefore_ = -1;
    std::int64_t lastReadPollNs_ = 0;
    std::int64_t onCommNs_ = 0;
    std::vector<Sample> samples_;
    int missed_ = 0;
    int early_ = 0;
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
    auto* window = new tqm::frmMain(platform.platform());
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
    LatencyRun run(*window, platform.platform(), sim, reads, loop);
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
    const auto design = tqm::bench::Summarise(Column(samples, &Sample::design));
    const auto over = tqm::bench::Summarise(Column(samples, &Sample::overhead));
    const auto phase = tqm::bench::Summarise(Column(samples, &Sample::phase));
    const auto burst = tqm::bench::Summarise(Column(samples, &Sample::burst));
    const auto timer = tqm::bench::Summarise(Column(samples, &Sample::timer));

    tqm::bench::PrintRow("1",
                         "reply latency, last byte to value shown (" +
                             std::to_string(samples.size()) + " reads at " + baud.toStdString() +
                             " baud): median / p95",
                         Fixed(total.median, 1) + " / " + Fixed(total.p95, 1) + " ms",
                         "design " + Fixed(design.median, 1) + " / " + Fixed(design.p95, 1) +
                             " ms (phase + 150 + 300)",
                         "-", "-");
    tqm::bench::PrintRow("1", "  overhead over the design: median / p95",
                         Fixed(over.median, 2) + " / " + Fixed(over.p95, 2) + " ms", "0 ms",
                         "median < 5 ms", tqm::bench::Verdict(over.median < 5.0));
    std::printf(
        "NOTE|1|poll phase median %s ms (0-50); reading poll to OnComm median %s ms "
        "(design 150; %d of %zu ended a poll early, at 100); OnComm to value median %s ms (design "
        "300); lost reads %d\n",
        Fixed(phase.median, 2).c_str(), Fixed(burst.median, 2).c_str(), run.early(), samples.size(),
        Fixed(timer.median, 2).c_str(), run.missed());
    std::printf("NOTE|1|overhead min %s, max %s ms; latency min %s, max %s ms\n",
                Fixed(over.min, 2).c_str(), Fixed(over.max, 2).c_str(), Fixed(total.min, 1).c_str(),
                Fixed(total.max, 1).c_str());
    return run.missed() > reads / 10 ? 1 : 0;
}
