// What watching costs the machine: `tqm8lk-cli watch COM1 --every 1` beside mbpoll polling the
// same register once a second (-l 1000), each for the same number of seconds against the
// simulator on its pseudo-terminal at 9600 baud. The figure is each process's own CPU time
// (user and system, from wait4), which is what a watch left running all day costs.
//
//   bench_watch_cpu [--sim PATH] [--cli PATH] [--seconds N]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "bench/sim_child.h"

namespace tqm::bench {
namespace {

std::string Arg(const QStringList& args, const QString& name, const QString& deflt) {
    const int i = static_cast<int>(args.indexOf(name));
    return (i >= 0 && i + 1 < args.size() ? args[i + 1] : deflt).toStdString();
}

// Runs the program to its end, or until `stopAfterS` seconds and then SIGINT; its CPU seconds,
// or a negative number when it could not run or failed.
double CpuSeconds(const std::string& program, const std::vector<std::string>& args,
                  int stopAfterS) {
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (freopen("/dev/null", "w", stdout) == nullptr)
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (stopAfterS > 0) {
        sleep(static_cast<unsigned>(stopAfterS));
        kill(pid, SIGINT);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return -1;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace
}  // namespace tqm::bench

int main(int argc, char** argv) {
    using namespace tqm::bench;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const std::string sim =
        Arg(args, QStringLiteral("--sim"), QStringLiteral("build/sim/tqm8lk-sim"));
    const std::string cli =
        Arg(args, QStringLiteral("--cli"), QStringLiteral("build/src/cli/tqm8lk-cli"));
    const int seconds = std::stoi(Arg(args, QStringLiteral("--seconds"), QStringLiteral("15")));

    PrivateHome home;
    qputenv("TQM8LK_ONLY_LISTED_PORTS", "1");
    SimChild child;
    const std::string link = (home.path() + QStringLiteral("/ttyBENCH")).toStdString();
    std::string error;
    if (!child.Start(sim, {"--com", "1", "--link", link, "--seed", "1"}, error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    const std::string n = std::to_string(seconds);
    const double mine = CpuSeconds(cli, {"watch", "COM1", "--every", "1", "--count", n}, 0);
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    const double theirs = mbpoll.isEmpty()
                              ? -1
                              : CpuSeconds(mbpoll.toStdString(),
                                           {"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1",
                                            "-0", "-r", "0", "-c", "1", "-l", "1000", link},
                                           seconds);
    child.Stop();
    std::printf("watch at one read a second for %d s, CPU time of the process:\n", seconds);
    std::printf("  tqm8lk-cli watch  %8.3f s  (%s)\n", mine, cli.c_str());
    if (theirs >= 0)
        std::printf("  mbpoll -l 1000    %8.3f s  ratio %.1f\n", theirs,
                    theirs > 0 ? mine / theirs : 0.0);
    else
        std::printf("  mbpoll            not installed\n");
    return mine < 0 ? 1 : 0;
}
