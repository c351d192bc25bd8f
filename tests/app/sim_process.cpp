/*
 * Runs the simulator as a child process for tests. start() passes it a link path in a private
 * directory and returns true once its output has the ready line; output() gathers what was
 * printed, and stop(), also called by the destructor, ends the child.
 */
#include "sim_process.h"

#include <QDeadlineTimer>

namespace tqm::testing {

SimProcess::~SimProcess() {
    stop();
}

bool SimProcess::start(const QString& program, const QStringList& extraArgs, QString* error,
                       int timeoutMs) {
    if (!dir_.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    link_ = dir_.filePath(QStringLiteral("ttyTQM8LK"));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, QStringList{QStringLiteral("--link"), link_} + extraArgs);
    if (!process_.waitForStarted(timeoutMs)) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process_.errorString());
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    // output() keeps earlier reads in seen_, so a ready line that arrives in two pieces is still
    // found.
    while (!output().contains(QStringLiteral(" ready\n"))) {
        if (process_.state() != QProcess::Running || deadline.hasExpired()) {
            *error = QStringLiteral("simulator not ready:\n") + seen_;
            return false;
        }
        process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

QString SimProcess::output() {
    seen_ += QString::fromUtf8(process_.readAll());
    return seen_;
}

void SimProcess::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // A child that does not end on quit and closed input is killed after 5 s.
    process_.write("quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

}  // namespace tqm::testing
