// tqm8lk-cli: the module from the command line, on the same core as the window.

#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "cli/certificate_pdf_loader.h"
#include "cli/cli.h"
#include "cli/network_module_loader.h"
#include "cli/records_on_demand.h"
#include "serial/port_registry.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "settings/firmware_code_file.h"
#include "settings/port_rs485.h"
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
    // calibrate draws its certificate's PDF, which needs fonts: a GUI application (on the
    // offscreen platform, so no display is needed), made by the module that holds the PDF writer.
    // Every other command stays on QtCore and never loads QtGui.
    std::unique_ptr<QCoreApplication> app;
    tqm::CertificatePdfLoader pdfWriter;
    const bool calibrate = argc > 1 && std::strcmp(argv[1], "calibrate") == 0;
    if (calibrate && pdfWriter.Load())
        app.reset(pdfWriter.makeApplication()(argc, argv));
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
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
    // The system's devices are looked at (udev, /sys) only once a command asks for a port, not
    // for --help, a refused command line or the records.
    std::unique_ptr<tqm::SystemPorts> ports;
    const auto systemPorts = [&ports, &settings]() -> tqm::SystemPorts& {
        if (!ports)
            ports =
                std::make_unique<tqm::SystemPorts>(QString::fromLatin1(kToolSettings), settings);
        return *ports;
    };
    // A port named by its device path (/dev/serial/by-id/..., any path) is the numbered port of
    // that device when there is one, else a number of its own for this run.
    QMap<int, QString> pathPorts;
    tqm::QtSerialBackend serial([&systemPorts, &pathPorts] {
        QMap<int, QString> map = systemPorts().registry().PortMap();
        map.insert(pathPorts);
        return map;
    });
    // A [Ports] entry wins over any system device of its number, so a port named by one is
    // opened without looking at the system's devices at all: that look (udev, /sys) was most of
    // a short command's start-up. Any other number, and a device path not listed, look as
    // before.
    std::optional<QMap<int, QString>> listed;
    const auto listedPorts = [&listed]() -> const QMap<int, QString>& {
        if (!listed) {
            // As the registry takes them: a number the window has.
            listed = tqm::ListedPorts(QString::fromLatin1(kToolSettings));
            for (auto it = listed->begin(); it != listed->end();)
                it = it.key() > tqm::PortRegistry::kMaxPorts ? listed->erase(it) : std::next(it);
        }
        return *listed;
    };
    serial.setPortLookup([&pathPorts, &listedPorts](int port) {
        return pathPorts.contains(port) ? pathPorts.value(port) : listedPorts().value(port);
    });
    serial.setNetworkLines(tqm::NetworkModuleLines());
    // RS-485 direction control where the settings' [RS485] asks for it for the port.
    serial.setRs485Source([&settings](int port) { return tqm::Rs485ForPort(settings, port); });
    tqm::QtTickClock tickClock;
    tqm::SteadyLineClock clock;

    QTextStream out(stdout);
    QTextStream err(stderr);
    tqm::CliEnv env{serial, tickClock, clock, tqm::LoadFirmwareCodes(settings), out, err};
    if (pdfWriter.savePdf() != nullptr)
        env.saveCertificatePdf = pdfWriter.savePdf();
    else
        env.certificatePdfMissing = pdfWriter.error();
    env.progress = isatty(STDERR_FILENO) == 1;
    env.rs485 = [&serial] { serial.setRs485Source([](int) { return true; }); };
    env.interrupted = [] { return gInterrupted.load(); };
    env.portForPath = [&serial, &pathPorts, &listedPorts](const QString& path) {
        const QFileInfo device(path);
        // A network line (tcp://, mbtcp://) is no file: it is known by its name alone.
        const bool network = tqm::IsNetworkDevice(path);
        if (!network && !device.exists())
            return 0;
        const auto numberIn = [&](const QMap<int, QString>& known) {
            for (auto it = known.begin(); it != known.end(); ++it) {
                if (it.value() == path || (!network && QFileInfo(it.value()).canonicalFilePath() ==
                                                           device.canonicalFilePath()))
                    return it.key();
            }
            return 0;
        };
        if (const int number = numberIn(listedPorts()); number != 0)
            return number;
        if (const int number = numberIn(serial.PortMap()); number != 0)
            return number;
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
    tqm::LoadLaboratory(settings, env.laboratory);
    tqm::RecordsOnDemand records(recordSettings.store, err);
    env.records = &records;
    env.statisticsAsked = [] { return gStatistics.exchange(false); };
    return tqm::RunCli(QCoreApplication::arguments(), env);
}
