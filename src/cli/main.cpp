// tqm8lk-cli: the module from the command line, on the same core as the window.

#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/cli.h"
#include "cli/records_on_demand.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "settings/firmware_code_file.h"
#include "settings/qt_messages.h"
#include "settings/qt_settings_store.h"
#include "settings/record_settings.h"
#include "settings/system_ports.h"

namespace {

// The window's settings: its ports (section "Ports"), firmware codes (section "Firmware") and
// where the records go (section "Records").
constexpr const char* kToolSettings = "tqm8lk";

std::atomic<bool> gInterrupted{false};
std::atomic<bool> gStatistics{false};

// Device paths given on the command line get numbers of their own, past the window's numbering.
constexpr int kFirstPathPort = 1001;

void OnSignal(int) {
    gInterrupted = true;
}

void OnStatistics(int) {
    gStatistics = true;
}

}  // namespace

int main(int argc, char** argv) {
    tqm::KeepQtMessagesOffStderrUnlessAsked();
    // calibrate draws its certificate's PDF, which needs fonts: a GUI application, on the
    // offscreen platform so no display is needed. Every other command stays on QtCore.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && std::strcmp(argv[1], "calibrate") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnStatistics);

    // Numbered exactly as the window numbers them: its [Ports] entries, then the system's
    // devices by their remembered numbers (with TQM8LK_ONLY_LISTED_PORTS=1 no system port is
    // listed or touched).
    const QString settingsProblem = tqm::SettingsFileProblem(QString::fromLatin1(kToolSettings));
    if (!settingsProblem.isEmpty()) {
        std::fprintf(stderr, "tqm8lk-cli: %s\n", settingsProblem.toLocal8Bit().constData());
        return 1;
    }
    tqm::QtSettingsStore settings(QString::fromLatin1(kToolSettings),
                                  tqm::QtSettingsStore::Follow::Once);
    tqm::SystemPorts ports(QString::fromLatin1(kToolSettings), settings);
    // A port named by its device path (/dev/serial/by-id/..., any path) is the numbered port of
    // that device when there is one, else a number of its own for this run.
    QMap<int, QString> pathPorts;
    tqm::QtSerialBackend serial([&ports, &pathPorts] {
        QMap<int, QString> map = ports.registry().PortMap();
        map.insert(pathPorts);
        return map;
    });
    tqm::QtTickClock tickClock;
    tqm::SteadyLineClock clock;

    QTextStream out(stdout);
    QTextStream err(stderr);
    tqm::CliEnv env{serial, tickClock, clock, tqm::LoadFirmwareCodes(settings), out, err};
    env.progress = isatty(STDERR_FILENO) == 1;
    env.interrupted = [] { return gInterrupted.load(); };
    env.portForPath = [&serial, &pathPorts](const QString& path) {
        const QFileInfo device(path);
        // A network line (tcp://, mbtcp://) is no file: it is known by its name alone.
        const bool network = tqm::IsNetworkDevice(path);
        if (!network && !device.exists())
            return 0;
        const QMap<int, QString> known = serial.PortMap();
        for (auto it = known.begin(); it != known.end(); ++it) {
            if (it.value() == path || (!network && QFileInfo(it.value()).canonicalFilePath() ==
                                                       device.canonicalFilePath()))
                return it.key();
        }
        const int number = kFirstPathPort + static_cast<int>(pathPorts.size());
        pathPorts.insert(number, path);
        return number;
    };
    // The one place the command line hands its operations their record sink and names the
    // station and operator: the settings' [Records].
    const tqm::RecordSettings recordSettings = tqm::LoadRecordSettings(settings);
    env.recordStore = recordSettings.store;
    env.station = recordSettings.station;
    env.operatorName = recordSettings.operatorName;
    tqm::RecordsOnDemand records(recordSettings.store, err);
    env.records = &records;
    env.statisticsAsked = [] { return gStatistics.exchange(false); };
    return tqm::RunCli(QCoreApplication::arguments(), env);
}
