// GetComPortList over the port numbers 1 to 100 with an explicit port map and the system's
// ports left out, as the tool's load runs it: pseudo-terminals made here are listed in the
// tool's settings section "Ports" (as the simulator lists itself), and the back-end reads that
// section the way the program does. A second back-end with the same map held in memory shows
// how much of the time is the settings store and how much the ports.
//
//   bench_port_list [--ptys 4] [--runs 50]
#include <pty.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <cstdio>
#include <vector>

#include "app/qt_platform.h"
#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "config/qt_settings_store.h"
#include "serial/ccomm.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"

namespace {

constexpr double kTargetMs = 20.0;

struct Pty {
    int master = -1;
    int slave = -1;
    QString link;
};

tqm::bench::Summary TimeListing(tqm::PComm& backend, int runs, int expected, bool& allFound) {
    tqm::QtTickClock clock;
    tqm::cComm comm(backend, clock);
    std::vector<std::int32_t> list;
    allFound = true;
    // The first listing warms the settings file cache and the lock directory.
    comm.GetComPortList(list);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const std::int64_t t0 = tqm::bench::MonotonicNs();
        const std::int32_t n = comm.GetComPortList(list);
        ms.push_back(tqm::bench::NsToMs(tqm::bench::MonotonicNs() - t0));
        allFound = allFound && n == expected;
    }
    return tqm::bench::Summarise(ms);
}

}  // namespace

int main(int argc, char** argv) {
    tqm::bench::PrivateHome home;
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"ptys", "pseudo-terminals in the port map (default 4)", "n", "4"});
    p.addOption({"runs", "timed listings (default 50)", "n", "50"});
    p.process(app);
    const int count = p.value("ptys").toInt();
    const int runs = p.value("runs").toInt();
    if (!home.valid() || count < 1 || count > 100 || runs < 1) {
        std::fprintf(stderr, "usage: %s [--ptys 1..100] [--runs N]\n", argv[0]);
        return 2;
    }

    std::vector<Pty> ptys(static_cast<std::size_t>(count));
    QMap<int, QString> map;
    {
        QSettings store(QString::fromLatin1(tqm::kToolAppName), QString());
        for (int i = 0; i < count; ++i) {
            Pty& t = ptys[static_cast<std::size_t>(i)];
            char name[256] = {};
            if (openpty(&t.master, &t.slave, name, nullptr, nullptr) != 0) {
                std::perror("openpty");
                return 1;
            }
            // A link, as the simulator gives its device.
            t.link = home.path() + QStringLiteral("/ttyBENCH%1").arg(i + 1);
            if (symlink(name, QFile::encodeName(t.link).constData()) != 0) {
                std::perror("symlink");
                return 1;
            }
            store.setValue(QStringLiteral("Ports/COM%1").arg(i + 1), t.link);
            map.insert(i + 1, t.link);
        }
    }

    // As the program builds it: the map read from the settings store at every look-up, no
    // system ports.
    tqm::QtSerialBackend listed(
        [] { return tqm::ListedPorts(QString::fromLatin1(tqm::kToolAppName)); }, false);
    tqm::QtSerialBackend inMemory([map] { return map; }, false);

    bool listedOk = false;
    bool memoryOk = false;
    const auto fromSettings = TimeListing(listed, runs, count, listedOk);
    const auto fromMemory = TimeListing(inMemory, runs, count, memoryOk);

    for (Pty& t : ptys) {
        close(t.slave);
        close(t.master);
    }
    if (!listedOk || !memoryOk) {
        std::fprintf(stderr, "a listing did not find all %d pseudo-terminals\n", count);
        return 1;
    }

    using tqm::bench::Fixed;
    tqm::bench::PrintRow(
        "4",
        "GetComPortList, ports 1-100, " + std::to_string(count) +
            " ptys in the port map: median / p95",
        Fixed(fromSettings.median, 2) + " / " + Fixed(fromSettings.p95, 2) + " ms",
        "map in memory: " + Fixed(fromMemory.median, 2) + " / " + Fixed(fromMemory.p95, 2) + " ms",
        "< 20 ms", tqm::bench::Verdict(fromSettings.median < kTargetMs));
    std::printf(
        "NOTE|4|GetComPortList over %d runs: from the settings store min %s max %s ms; "
        "map in memory min %s max %s ms\n",
        runs, Fixed(fromSettings.min, 2).c_str(), Fixed(fromSettings.max, 2).c_str(),
        Fixed(fromMemory.min, 2).c_str(), Fixed(fromMemory.max, 2).c_str());
    return 0;
}
