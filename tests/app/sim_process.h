#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tqm::testing {

// tqm8lk-sim as a child process: a module on a pseudo-terminal that this process creates and
// reaches through a link in a private directory. Nothing is written to any settings store.
class SimProcess {
  public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator and waits (at most timeoutMs) until it reports that it is ready.
    bool start(const QString& program, const QStringList& extraArgs, QString* error,
               int timeoutMs = 10000);
    // The link to the pseudo-terminal's device.
    QString device() const { return link_; }
    // What the simulator printed so far.
    QString output();
    void stop();

  private:
    QTemporaryDir dir_;
    QProcess process_;
    QString link_;
    QString seen_;
};

}  // namespace tqm::testing
