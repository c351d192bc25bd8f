// The cost of one poll of the serial object with nothing arrived: what the tool spends twenty
// times a second all day while a port is open and the module is quiet. The serial object is
// opened on a pseudo-terminal made here, through the real back-end, and its poll timer is a
// stand-in whose ticks are raised here, so only the poll itself is timed (thread CPU time, so
// other programs on the machine do not count): once one after another, with everything it
// touches in the caches, and once 50 ms apart, as the tool polls.
//
//   bench_idle_poll [--polls 20000] [--cold-polls 100]
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "bench/bench_util.h"
#include "serial/ccomm.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "serial/timer.h"

namespace {

// A timer that never runs by itself: the benchmark raises its ticks.
class HandTimer : public tqm::Timer {
  public:
    void setEnabled(bool on) override { enabled_ = on; }
    bool enabled() const override { return enabled_; }
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }

  private:
    bool enabled_ = false;
    int interval_ = 0;
};

std::int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"polls", "polls to time one after another (default 20000)", "n", "20000"});
    p.addOption({"cold-polls", "polls to time 50 ms apart (default 100)", "n", "100"});
    p.process(app);
    const int polls = p.value("polls").toInt();
    const int coldPolls = p.value("cold-polls").toInt();

    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (polls < 1 || coldPolls < 1 || openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "usage: %s [--polls N] (and a pseudo-terminal)\n", argv[0]);
        return 2;
    }
    const QString device = QString::fromLocal8Bit(name);
    tqm::QtSerialBackend backend([device] { return QMap<int, QString>{{1, device}}; });
    tqm::QtTickClock clock;
    HandTimer timer;
    tqm::cComm comm(backend, clock);
    comm.InitObject(timer);
    if (comm.OpenComm(1, 9600, 0, 0) != tqm::cComm::Opened) {
        std::fprintf(stderr, "cannot open %s: %s\n", name, comm.LastOpenError().toUtf8().data());
        return 1;
    }
    for (int i = 0; i < 100; ++i)
        timer.Tick.raise();
    const std::int64_t t0 = ThreadCpuNs();
    for (int i = 0; i < polls; ++i)
        timer.Tick.raise();
    const double us = static_cast<double>(ThreadCpuNs() - t0) / 1e3 / polls;
    // The same poll as the tool makes it: alone, after 50 ms asleep, when the caches hold other
    // programs' work.
    std::int64_t coldNs = 0;
    for (int i = 0; i < coldPolls; ++i) {
        usleep(tqm::cComm::kPollMs * 1000);
        const std::int64_t c0 = ThreadCpuNs();
        timer.Tick.raise();
        coldNs += ThreadCpuNs() - c0;
    }
    const double coldUs = static_cast<double>(coldNs) / 1e3 / coldPolls;
    // The one system call the poll cannot do without, alone, 50 ms apart: a poll() of the
    // pseudo-terminal, here on this program's own descriptor of it.
    std::int64_t bareNs = 0;
    for (int i = 0; i < coldPolls; ++i) {
        usleep(tqm::cComm::kPollMs * 1000);
        const std::int64_t c0 = ThreadCpuNs();
        pollfd pfd{slave, POLLIN, 0};
        ::poll(&pfd, 1, 0);
        bareNs += ThreadCpuNs() - c0;
    }
    const double bareUs = static_cast<double>(bareNs) / 1e3 / coldPolls;
    comm.CloseComm();
    close(slave);
    close(master);

    // Twenty polls a second for a minute.
    std::printf(
        "NOTE|2|one idle poll of the serial object (nothing arrived, pty, real back-end): "
        "%s us of CPU one after another, %s us 50 ms apart (%s ms per minute of polling), of "
        "which a bare poll() system call of the pty 50 ms apart takes %s us\n",
        tqm::bench::Fixed(us, 2).c_str(), tqm::bench::Fixed(coldUs, 2).c_str(),
        tqm::bench::Fixed(coldUs * 20 * 60 / 1e3, 1).c_str(), tqm::bench::Fixed(bareUs, 2).c_str());
    return 0;
}
