// GetComPortList over the port numbers 1 to 100 with an explicit port map and the system's
// ports left out, as the tool's load runs it: pseudo-terminals made here are listed in the
// tool's settings section "Ports" (as the simulator lists itself), and the program's own
// platform (in listed-ports mode) reads that section. A back-end with the same map held in
// memory shows how much of the time is the settings store and how much the ports.
//
//   bench_port_list [--ptys 4] [--runs 50] [--label TEXT]
#include <pty.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/platform/qt_platform.h"
#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "serial/ccomm.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "settings/qt_settings_store.h"

namespace {

constexpr double kTargetMs = 20.0;

struct Pty {
    int master = -1;
    int slave = -1;
    QString link;
};

// Times GetComPortList over a fresh back-end for every run, so each listing starts as the one
// at the window's load does: nothing read from the store yet.
tqm::bench::Summary TimeListing(const std::function<tqm::PComm&()>& freshBackend, int runs,
                                int expected, bool& allFound) {
    tqm::QtTickClock clock;
    std::vector<std::int32_t> list;
    allFound = true;
    std::vector<double> ms;
    // The first listing warms the file cache and the lock directory, and is not counted.
    for (int i = -1; i < runs; ++i) {
        tqm::cComm comm(freshBackend(), clock);
        const std::int64_t t0 = tqm::bench::MonotonicNs();
        const std::int32_t n = comm.GetComPortList(list);
        const std::int64_t t1 = tqm::bench::MonotonicNs();
        if (i >= 0)
            ms.push_back(tqm::bench::NsToMs(t1 - t0));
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
    p.addOption({"label", "added to the measurement's name in the table", "text"});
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

    // The program's own platform in listed-ports mode: its back-end, with the port map from the
    // settings store and no system ports.
    qputenv(tqm::kOnlyListedPortsVariable, "1");
    std::unique_ptr<tqm::QtPlatform> platform;
    const auto fromSettings = [&platform]() -> tqm::PComm& {
        platform.reset();
        platform = std::make_unique<tqm::QtPlatform>();
        return platform->platform().sio;
    };
    std::unique_ptr<tqm::QtSerialBackend> inMemory;
    const auto fromMemory = [&inMemory, map]() -> tqm::PComm& {
        inMemory.reset();
        inMemory = std::make_unique<tqm::QtSerialBackend>([map] { return map; });
        return *inMemory;
    };

    bool listedOk = false;
    bool memoryOk = false;
    const auto listed = TimeListing(fromSettings, runs, count, listedOk);
    const auto held = TimeListing(fromMemory, runs, count, memoryOk);
    platform.reset();
    inMemory.reset();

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
        "GetComPortList, ports 1-100, " + std::to_string(count) + " ptys in the port map" +
            (p.isSet("label") ? ", " + p.value("label").toStdString() : std::string()) +
            ": median / p95",
        Fixed(listed.median, 2) + " / " + Fixed(listed.p95, 2) + " ms",
        "map in memory: " + Fixed(held.median, 2) + " / " + Fixed(held.p95, 2) + " ms", "< 20 ms",
        tqm::bench::Verdict(listed.median < kTargetMs));
    std::printf(
        "NOTE|4|GetComPortList over %d runs: from the settings store min %s max %s ms; "
        "map in memory min %s max %s ms\n",
        runs, Fixed(listed.min, 2).c_str(), Fixed(listed.max, 2).c_str(),
        Fixed(held.min, 2).c_str(), Fixed(held.max, 2).c_str());
    return 0;
}
