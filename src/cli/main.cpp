// tqm8lk-cli: the module from the command line, on the same core as the window.

#include <unistd.h>
#include <QCoreApplication>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/cli.h"
#include "config/firmware_codes.h"
#include "config/qt_settings_store.h"
#include "config/system_ports.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"

namespace {

// The window's settings: its ports (section "Ports") and firmware codes (section "Firmware").
constexpr const char* kToolSettings = "tqm8lk";

std::atomic<bool> gInterrupted{false};
std::atomic<bool> gStatistics{false};

void OnSignal(int) {
    gInterrupted = true;
}

void OnStatistics(int) {
    gStatistics = true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnStatistics);

    // Numbered exactly as the window numbers them: its [Ports] entries, then the system's
    // devices by their remembered numbers (with TQM8LK_ONLY_LISTED_PORTS=1 no system port is
    // listed or touched).
    tqm::QtSettingsStore settings(QString::fromLatin1(kToolSettings));
    tqm::SystemPorts ports(QString::fromLatin1(kToolSettings), settings);
    tqm::QtSerialBackend serial([&ports] { return ports.registry().PortMap(); });
    tqm::QtTickClock tickClock;
    tqm::SteadyLineClock clock;

    QTextStream out(stdout);
    QTextStream err(stderr);
    tqm::CliEnv env{serial, tickClock, clock, tqm::LoadFirmwareCodes(settings), out, err};
    env.progress = isatty(STDERR_FILENO) == 1;
    env.interrupted = [] { return gInterrupted.load(); };
    env.statisticsAsked = [] { return gStatistics.exchange(false); };
    return tqm::RunCli(QCoreApplication::arguments(), env);
}
