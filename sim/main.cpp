// tqm8lk-sim: a TQM8LK module on a pseudo-terminal, for trying the tool without hardware and
// for end-to-end tests.
#include <QCoreApplication>
#include <cstdio>

#include "settings/qt_messages.h"
#include "settings/qt_settings_store.h"
#include "sim/pty_simulator.h"
#include "sim/sim_options.h"
#include "sim/tcp_front.h"

#include <memory>
#include <vector>

// Parses the options, checks the settings file, starts the pseudo-terminal simulator, then puts up
// to two TCP fronts on its device before handing control to the simulator's run loop, whose result
// becomes the exit code. A failure at any step before that loop ends the process with a message.
int main(int argc, char** argv) {
    tqm::KeepQtMessagesOffStderrUnlessAsked();
    QCoreApplication app(argc, argv);
    QString message;
    int exitCode = 0;
    const std::optional<tqm::SimOptions> options =
        tqm::ParseSimOptions(QCoreApplication::arguments(), message, exitCode);
    if (!options) {
        // No options with exit code 0 is a normal ending, so its message goes to stdout; other
        // codes send it to stderr.
        std::fprintf(exitCode == 0 ? stdout : stderr, "%s\n", message.toLocal8Bit().constData());
        return exitCode;
    }
    // The simulator lists its port in the tool's settings.
    const QString settingsProblem =
        tqm::SettingsFileProblem(QString::fromLatin1(tqm::kToolAppName));
    if (!settingsProblem.isEmpty()) {
        std::fprintf(stderr, "tqm8lk-sim: %s\n", settingsProblem.toLocal8Bit().constData());
        return 1;
    }
    tqm::PtySimulator sim(*options);
    QString error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "tqm8lk-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Declared after sim, so the fronts are destroyed before the simulator whose device they were
    // given.
    std::vector<std::unique_ptr<tqm::TcpFront>> fronts;
    for (const auto& [port, kind, what] :
         {std::tuple{options->tcpPort, tqm::TcpFront::Kind::RawTcp, "tcp"},
          std::tuple{options->mbtcpPort, tqm::TcpFront::Kind::ModbusTcp, "mbtcp"}}) {
        // A negative port means this front was not requested.
        if (port < 0)
            continue;
        fronts.push_back(std::make_unique<tqm::TcpFront>(kind, sim.Device(), options->module.line));
        if (!fronts.back()->Start(static_cast<std::uint16_t>(port), error)) {
            std::fprintf(stderr, "tqm8lk-sim: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%s: %s://127.0.0.1:%u\n", what, what, fronts.back()->Port());
        // A piped stdout is block-buffered, so without the flush a parent process could wait long
        // for this line.
        std::fflush(stdout);
    }
    return sim.Run();
}
