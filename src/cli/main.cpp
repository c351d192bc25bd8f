// tqm8lk-cli: the module from the command line, on the same core as the window.

#include <unistd.h>
#include <QCoreApplication>
#include <QMap>
#include <QSettings>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/cli.h"
#include "config/firmware_codes.h"
#include "config/qt_settings_store.h"
#include "serial/port_numbering.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"

namespace {

// The window's settings: its ports (section "Ports") and firmware codes (section "Firmware").
constexpr const char* kToolSettings = "tqm8lk";

std::atomic<bool> gInterrupted{false};

void OnSignal(int) {
    gInterrupted = true;
}

// The ports named in the window's settings, section "Ports": "COM3=/dev/ttyUSB0".
QMap<int, QString> ListedPorts() {
    QMap<int, QString> ports;
    QSettings store(QString::fromLatin1(kToolSettings), QString());
    store.beginGroup(QStringLiteral("Ports"));
    const QStringList keys = store.childKeys();
    for (const QString& key : keys) {
        const int number = tqm::PortNumberOfKey(key);
        const QString device = store.value(key).toString().trimmed();
        if (number > 0 && !device.isEmpty())
            ports.insert(number, device);
    }
    return ports;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // As the window: with TQM8LK_ONLY_LISTED_PORTS=1 no system port is listed or touched.
    const bool systemPorts = qEnvironmentVariableIntValue("TQM8LK_ONLY_LISTED_PORTS") != 1;
    QMap<int, QString> listed = ListedPorts();
    tqm::QtSerialBackend serial([&listed] { return listed; }, systemPorts);
    tqm::QtTickClock tickClock;
    tqm::SteadyLineClock clock;
    const tqm::QtSettingsStore settings(QString::fromLatin1(kToolSettings));

    QTextStream out(stdout);
    QTextStream err(stderr);
    tqm::CliEnv env{serial, tickClock, clock, tqm::LoadFirmwareCodes(settings), out, err};
    env.progress = isatty(STDERR_FILENO) == 1;
    env.interrupted = [] { return gInterrupted.load(); };
    return tqm::RunCli(QCoreApplication::arguments(), env);
}
