// tqm8lk-sim: a TQM8LK module on a pseudo-terminal, for trying the tool without hardware and
// for end-to-end tests.
#include <QCoreApplication>
#include <cstdio>

#include "settings/qt_messages.h"
#include "settings/qt_settings_store.h"
#include "sim/pty_simulator.h"
#include "sim/sim_options.h"

int main(int argc, char** argv) {
    tqm::KeepQtMessagesOffStderrUnlessAsked();
    QCoreApplication app(argc, argv);
    QString message;
    int exitCode = 0;
    const std::optional<tqm::SimOptions> options =
        tqm::ParseSimOptions(QCoreApplication::arguments(), message, exitCode);
    if (!options) {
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
    return sim.Run();
}
