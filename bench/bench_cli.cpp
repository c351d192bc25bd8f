// tqm8lk-cli beside mbpoll, both reading the same register of the same simulator over its
// pseudo-terminal at 9600 baud:
//   - whole process: `tqm8lk-cli read COM1 temperature`, `mbpoll ... -r 0 -1` and a plain
//     libmodbus client (bench/libmodbus_read.cpp) reading the same register, start to end, and
//     tqm8lk-cli's time over the libmodbus client's;
//   - start to first request: each program started on a pseudo-terminal of this program's own,
//     from the start of the process to the request's first byte at the other side (then the
//     program is stopped: nobody answers);
//   - per exchange: the CLI's own request/reply (Link::Exchange) beside a bare termios client
//     that writes the request and reads the seven reply bytes with poll(), which is the wire
//     time plus the module's turnaround and nothing else; the difference is the CLI's overhead;
//     mbpoll's per exchange from its continuous polling (-l 11, shorter than one exchange, so
//     it polls back to back): run time over the number of polls;
//   - `tqm8lk-cli read COM1` of all 14 values, whole process;
//   - the same read in virtual time on the test world's simulated module at 9600 baud: the
//     line's and the module's time alone, the same on any machine, and the requests it took.
// The simulator emulates the line's speed: it sends a reply's bytes at 9600 baud.
//
//   bench_cli [--sim PATH] [--cli PATH] [--peer PATH] [--reads N] [--starts N] [--virtual-only]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "bench/link_exchanges.h"
#include "bench/sim_child.h"
#include "cli/link.h"
#include "module/registers.h"
#include "serial/qt_serial_backend.h"
#include "tests/cli/cli_world.h"

namespace tqm::bench {
namespace {

std::string Arg(const QStringList& args, const QString& name, const QString& deflt) {
    const int i = static_cast<int>(args.indexOf(name));
    return (i >= 0 && i + 1 < args.size() ? args[i + 1] : deflt).toStdString();
}

// The bare client: 9600 8N1 raw, the request written, the reply read as it comes.
std::vector<double> BareExchanges(const std::string& link, int n) {
    std::vector<double> ms;
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return ms;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
    const Bytes q = Frame(ReadRequest(1, reg::kTemperature));
    for (int i = 0; i < n; ++i) {
        tcflush(fd, TCIFLUSH);
        const std::int64_t start = MonotonicNs();
        if (write(fd, q.data(), q.size()) != static_cast<ssize_t>(q.size()))
            break;
        std::size_t got = 0;
        std::uint8_t buf[64];
        while (got < 7) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                break;
            const ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0)
                got += static_cast<std::size_t>(r);
        }
        if (got < 7)
            break;
        ms.push_back(NsToMs(MonotonicNs() - start));
        usleep(20000);  // the module's line quiet again
    }
    close(fd);
    return ms;
}

std::vector<double> WholeProcess(const QString& program, const QStringList& args, int n) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        QProcess p;
        const std::int64_t start = MonotonicNs();
        p.start(program, args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", program.toStdString().c_str(),
                         p.readAllStandardError().constData());
            return {};
        }
        ms.push_back(NsToMs(MonotonicNs() - start));
    }
    return ms;
}

// `program` started with `args` (each "{}" the device) on a pseudo-terminal of ours: the
// milliseconds from its start to the first byte it writes; then it is stopped.
std::vector<double> StartToFirstRequest(const QString& program, const QStringList& args, int n) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        int master = -1;
        int slave = -1;
        char name[256] = {};
        // Our slave side stays open, so the master never reports a hang-up in between.
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return {};
        QStringList withDevice = args;
        withDevice.replaceInStrings(QStringLiteral("{}"), QString::fromLocal8Bit(name));
        QProcess p;
        const std::int64_t start = MonotonicNs();
        p.start(program, withDevice);
        pollfd fd{master, POLLIN, 0};
        const bool wrote = poll(&fd, 1, 5000) == 1 && (fd.revents & POLLIN);
        const std::int64_t end = MonotonicNs();
        p.kill();
        p.waitForFinished(5000);
        close(slave);
        close(master);
        if (!wrote) {
            std::fprintf(stderr, "%s wrote nothing\n", program.toStdString().c_str());
            return {};
        }
        ms.push_back(NsToMs(end - start));
    }
    return ms;
}

// mbpoll polling continuously for `seconds`; milliseconds per poll.
double MbpollPerPoll(const QString& mbpoll, const QStringList& args, int seconds) {
    QProcess p;
    const std::int64_t start = MonotonicNs();
    p.start(mbpoll, args);
    p.waitForFinished(seconds * 1000);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    p.waitForFinished(5000);
    const double elapsed = NsToMs(MonotonicNs() - start);
    const auto polls = QString::fromUtf8(p.readAllStandardOutput()).count(QStringLiteral("[0]:"));
    return polls > 0 ? elapsed / static_cast<double>(polls) : 0;
}

// `tqm8lk-cli read COM1` on a simulated module at 9600 baud in virtual time: milliseconds from
// start to end, and the requests it wrote; nullopt when the read failed.
struct VirtualRead {
    std::uint64_t ms = 0;
    std::size_t requests = 0;
};
std::optional<VirtualRead> ReadAllInVirtualTime() {
    testing::CliWorld w;
    w.module(1);
    const std::uint64_t start = w.sched.now();
    if (w.run({QStringLiteral("read"), QStringLiteral("COM1")}) != kExitOk ||
        w.out.count(QLatin1Char('\n')) != 14) {
        std::fprintf(stderr, "read in virtual time failed: %s\n", w.err.toStdString().c_str());
        return std::nullopt;
    }
    return VirtualRead{w.sched.now() - start, w.written()};
}

void Row(const char* what, const Summary& s, const std::string& reference,
         const std::string& target, const std::string& verdict) {
    PrintRow("6", what, Fixed(s.median, 2) + " ms median (p95 " + Fixed(s.p95, 2) + ")", reference,
             target, verdict);
}

}  // namespace
}  // namespace tqm::bench

int main(int argc, char** argv) {
    using namespace tqm::bench;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const std::string sim =
        Arg(args, QStringLiteral("--sim"), QStringLiteral("build/sim/tqm8lk-sim"));
    const QString cli = QString::fromStdString(
        Arg(args, QStringLiteral("--cli"), QStringLiteral("build/src/cli/tqm8lk-cli")));
    const QString peer = QString::fromStdString(
        Arg(args, QStringLiteral("--peer"), QStringLiteral("build/bench/libmodbus_read")));
    const int reads = std::stoi(Arg(args, QStringLiteral("--reads"), QStringLiteral("200")));
    const int starts = std::stoi(Arg(args, QStringLiteral("--starts"), QStringLiteral("20")));

    const std::optional<VirtualRead> v = ReadAllInVirtualTime();
    if (v)
        PrintRow("6", "tqm8lk-cli read of all 14 values, 9600 baud (virtual time)",
                 std::to_string(v->ms) + " ms, " + std::to_string(v->requests) + " requests",
                 "the line's and the module's time only", "-", "-");
    else
        PrintRow("6", "tqm8lk-cli read of all 14 values, 9600 baud (virtual time)", "failed", "-",
                 "-", "FAILED");
    if (args.contains(QStringLiteral("--virtual-only")))
        return 0;

    PrivateHome home;
    qputenv("TQM8LK_ONLY_LISTED_PORTS", "1");
    SimChild child;
    const std::string link = (home.path() + QStringLiteral("/ttyBENCH")).toStdString();
    std::string error;
    if (!child.Start(sim, {"--com", "1", "--link", link, "--seed", "1"}, error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    const QString qlink = QString::fromStdString(link);

    const Summary bare = Summarise(BareExchanges(link, reads));
    const Summary mine = Summarise(LinkExchanges(qlink, reads));
    const double overhead = mine.median - bare.median;
    Row("tqm8lk-cli one exchange, 9600 baud (pty)", mine,
        "bare termios client " + Fixed(bare.median, 2) + " ms; overhead " + Fixed(overhead, 2) +
            " ms",
        "overhead < 2 ms", Verdict(overhead < 2.0));

    const Summary cliProcess =
        Summarise(WholeProcess(cli, {"read", "COM1", "temperature"}, starts));
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    const QStringList mbArgs{"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1",
                             "-t", "4",   "-0", "-r",   "0",  "-o",   "1"};
    std::string mbWhole = "mbpoll not installed";
    std::string mbPoll = "-";
    if (!mbpoll.isEmpty()) {
        const Summary mb =
            Summarise(WholeProcess(mbpoll, mbArgs + QStringList{"-1", qlink}, starts));
        mbWhole = "mbpoll " + Fixed(mb.median, 2) + " ms";
        mbPoll = "mbpoll " +
                 Fixed(MbpollPerPoll(mbpoll, mbArgs + QStringList{"-l", "11", qlink}, 5), 2) +
                 " ms a poll (continuous)";
    }
    Row("tqm8lk-cli read temperature, whole process", cliProcess, mbWhole, "-", "-");
    const Summary peerProcess = Summarise(WholeProcess(peer, {qlink}, starts));
    if (peerProcess.n > 0) {
        const double ratio = cliProcess.median / peerProcess.median;
        Row("libmodbus client read of the same register, whole process", peerProcess,
            "tqm8lk-cli " + Fixed(ratio, 2) + "x of it", "tqm8lk-cli <= 1.1x",
            Verdict(ratio <= 1.1));
    } else {
        PrintRow("6", "libmodbus client read of the same register, whole process",
                 "failed (" + peer.toStdString() + ")", "-", "-", "FAILED");
    }
    const Summary cliStart = Summarise(
        StartToFirstRequest(cli, {"read", "{}", "temperature", "--timeout", "5000"}, starts));
    const Summary peerStart = Summarise(StartToFirstRequest(peer, {"{}"}, starts));
    Row("tqm8lk-cli start to first request", cliStart,
        "libmodbus client " + Fixed(peerStart.median, 2) + " ms (p95 " + Fixed(peerStart.p95, 2) +
            ")",
        "-", "-");
    PrintRow("6", "mbpoll per exchange", mbPoll, "tqm8lk-cli " + Fixed(mine.median, 2) + " ms", "-",
             "-");

    const Summary all = Summarise(WholeProcess(cli, {"read", "COM1"}, starts));
    Row("tqm8lk-cli read of all 14 values, 9600 baud", all,
        v ? std::to_string(v->requests) + " requests" : std::string("-"), "< 500 ms",
        Verdict(all.median < 500.0));
    child.Stop();
    return 0;
}
