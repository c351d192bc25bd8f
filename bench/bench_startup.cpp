// Start-up of the real program under X: from just before the process is spawned to the first
// picture of its first window (the splash) reaching the X server, measured by preloading
// libbench_xcb_stamp.so, which notes the window's mapping and first drawing with
// CLOCK_MONOTONIC. The same is measured for the bare floor window, for comparison. Each run is
// a fresh process; the program is terminated once its splash is drawn, long before the main
// window would load (tick 15, 1.5 s), and lists only explicitly named ports in any case.
//
//   bench_startup --tool <tqm8lk> --shim <libbench_xcb_stamp.so> [--floor <bench_idle_floor>]
//                 [--runs 10]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/bench_util.h"

extern char** environ;

namespace {

constexpr double kTargetMs = 300.0;
constexpr int kGiveUpMs = 10000;
constexpr int kPauseMs = 500;

struct Start {
    double mappedMs = 0;
    double drawnMs = 0;
    double cpuMs = 0;  // CPU time of all its threads by then, whatever else the machine ran
};

// CPU time of every thread of a process so far, from the scheduler's account.
double CpuMs(pid_t pid) {
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            ns += f.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

std::optional<std::int64_t> StampOf(const QByteArray& log, const char* what) {
    for (const QByteArray& line : log.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() >= 2 && f[0] == what)
            return f[1].toLongLong();
    }
    return std::nullopt;
}

std::optional<Start> RunOnce(const std::string& program, const std::string& shim,
                             const QString& stampFile) {
    QFile::remove(stampFile);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back("LD_PRELOAD=" + shim);
    env.push_back("BENCH_XCB_STAMP=" + stampFile.toStdString());
    env.push_back("TQM8LK_ONLY_LISTED_PORTS=1");
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    // What the program prints is not ours to show.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const std::int64_t t0 = tqm::bench::MonotonicNs();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::nullopt;

    std::optional<std::int64_t> mapped;
    std::optional<std::int64_t> drawn;
    double cpuMs = 0;
    while (!drawn && tqm::bench::MonotonicNs() - t0 < kGiveUpMs * 1000000LL) {
        QThread::msleep(5);
        QFile f(stampFile);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray log = f.readAll();
            mapped = StampOf(log, "map");
            drawn = StampOf(log, "draw");
        }
        if (drawn)
            cpuMs = CpuMs(pid);
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (!mapped || !drawn)
        return std::nullopt;
    return Start{tqm::bench::NsToMs(*mapped - t0), tqm::bench::NsToMs(*drawn - t0), cpuMs};
}

struct Series {
    tqm::bench::Summary drawn;
    tqm::bench::Summary mapped;
    tqm::bench::Summary cpu;
    double first = 0;
    bool ok = false;
};

Series Measure(const std::string& program, const std::string& shim, const QString& stampFile,
               int runs) {
    std::vector<double> drawn;
    std::vector<double> mapped;
    std::vector<double> cpu;
    Series s;
    for (int i = 0; i < runs; ++i) {
        // Each start from a calm machine, as a technician's start is: the previous program's
        // exit (and the X server's cleaning up after it) is over.
        QThread::msleep(kPauseMs);
        const std::optional<Start> r = RunOnce(program, shim, stampFile);
        if (!r) {
            std::fprintf(stderr, "%s: no window was drawn\n", program.c_str());
            return s;
        }
        if (i == 0)
            s.first = r->drawnMs;
        drawn.push_back(r->drawnMs);
        mapped.push_back(r->mappedMs);
        cpu.push_back(r->cpuMs);
    }
    s.drawn = tqm::bench::Summarise(drawn);
    s.mapped = tqm::bench::Summarise(mapped);
    s.cpu = tqm::bench::Summarise(cpu);
    s.ok = true;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    tqm::bench::PrivateHome home;
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"tool", "the program (tqm8lk)", "path"});
    p.addOption({"shim", "libbench_xcb_stamp.so", "path"});
    p.addOption({"floor", "the bare floor window, for comparison", "path"});
    p.addOption({"runs", "starts of each program (default 10)", "n", "10"});
    p.process(app);
    const int runs = p.value("runs").toInt();
    if (!p.isSet("tool") || !p.isSet("shim") || runs < 1 || qgetenv("DISPLAY").isEmpty()) {
        std::fprintf(stderr,
                     "usage (under X): %s --tool PATH --shim PATH [--floor PATH] "
                     "[--runs N]\n",
                     argv[0]);
        return 2;
    }
    const QString stampFile = home.path() + QStringLiteral("/stamps");
    const std::string shim = p.value("shim").toStdString();

    const Series tool = Measure(p.value("tool").toStdString(), shim, stampFile, runs);
    if (!tool.ok)
        return 1;
    std::string reference = "-";
    std::string floorCpu;
    if (p.isSet("floor")) {
        const Series floor = Measure(p.value("floor").toStdString(), shim, stampFile, runs);
        if (floor.ok) {
            reference = "bare Qt window " + tqm::bench::Fixed(floor.drawn.median, 1) + " ms";
            floorCpu = "; bare Qt window " + tqm::bench::Fixed(floor.cpu.median, 1) + " ms";
        }
    }
    using tqm::bench::Fixed;
    tqm::bench::PrintRow("4",
                         "start-up, process start to splash drawn (X server), median of " +
                             std::to_string(runs) + " starts",
                         Fixed(tool.drawn.median, 1) + " ms (p95 " + Fixed(tool.drawn.p95, 1) + ")",
                         reference, "< 300 ms", tqm::bench::Verdict(tool.drawn.median < kTargetMs));
    std::printf("NOTE|4|splash mapped at median %s ms; first start drawn at %s ms; slowest %s ms\n",
                Fixed(tool.mapped.median, 1).c_str(), Fixed(tool.first, 1).c_str(),
                Fixed(tool.drawn.max, 1).c_str());
    std::printf("NOTE|4|CPU time spent until the splash was drawn, median: tool %s ms%s\n",
                Fixed(tool.cpu.median, 1).c_str(), floorCpu.c_str());
    return 0;
}
