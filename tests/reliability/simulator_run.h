#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

#include "rtu/bytes.h"

namespace tqm::testing {

// One run of tqm8lk-sim on a link the test chooses, so that a second run can take the place of
// a first that died. Waits are bounded waits for output; none of them measures time.
class SimulatorRun {
  public:
    SimulatorRun(const QString& program, const QString& link);
    ~SimulatorRun();
    SimulatorRun(const SimulatorRun&) = delete;
    SimulatorRun& operator=(const SimulatorRun&) = delete;

    // Starts it with these options and waits until it reports that it is ready.
    bool start(const QStringList& options, QString* error);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // Everything it printed so far.
    QString output();
    // The pieces it put on the line, oldest first: one per transmission (a split frame is two
    // pieces, noise its own), as it reports each once its last byte has gone out.
    std::vector<Bytes> sent();
    // Ends it with a signal (SIGKILL: the module's power is pulled mid-word; SIGTERM: it quits
    // and removes its link) and waits until it is gone.
    void end(int sig);

  private:
    QString program_;
    QString link_;
    QProcess process_;
    QString seen_;
};

}  // namespace tqm::testing
