/*
 * Runs the simulator as a child process and turns its printed transcript into the frames it sent.
 * start() returns once the ready line has been printed; from then on output() gathers the text
 * that sent() parses, and end() stops the process but keeps that text readable.
 */
#include "tests/reliability/simulator_run.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <csignal>

#include "rtu/frame_helpers.h"

namespace tqm::testing {

SimulatorRun::SimulatorRun(const QString& program, const QString& link)
    : program_(program), link_(link) {}

SimulatorRun::~SimulatorRun() {
    if (running())
        end(SIGTERM);
}

bool SimulatorRun::start(const QStringList& options, QString* error) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program_, QStringList{QStringLiteral("--link"), link_, QStringLiteral("--seed"),
                                         QStringLiteral("7")} +
                                 options);
    if (!process_.waitForStarted(10000)) {
        *error = QStringLiteral("%1 did not start: %2").arg(program_, process_.errorString());
        return false;
    }
    const QDeadlineTimer deadline(10000);
    // The search covers all text so far, so a ready line split between two reads is still found.
    while (!output().contains(QStringLiteral(" ready\n"))) {
        if (!running() || deadline.hasExpired()) {
            *error = QStringLiteral("simulator not ready:\n") + seen_;
            return false;
        }
        process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

QString SimulatorRun::output() {
    // readAll() empties the process's buffer, so seen_ holds the only full copy.
    seen_ += QString::fromUtf8(process_.readAll());
    return seen_;
}

// Parses from the start on each call: the result is every piece so far, not just the new ones.
std::vector<Bytes> SimulatorRun::sent() {
    // "   12.345 TX 01 03 02 00 FA 39 A6"; a frame that did not go out says why after it.
    static const QRegularExpression tx(QStringLiteral("^ *[0-9.]+ TX ([0-9A-F ]+)$"),
                                       QRegularExpression::MultilineOption);
    std::vector<Bytes> pieces;
    auto it = tx.globalMatch(output());
    while (it.hasNext()) {
        const auto bytes =
            GetByteArrForHexString(it.next().captured(1).trimmed(), QStringLiteral(" "));
        if (bytes)
            pieces.push_back(*bytes);
    }
    return pieces;
}

void SimulatorRun::end(int sig) {
    // Without a process processId() is 0, and kill(0, sig) would signal the test's own process
    // group.
    if (!running())
        return;
    if (sig == SIGKILL)
        process_.kill();
    else
        ::kill(static_cast<pid_t>(process_.processId()), sig);
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
    output();
}

}  // namespace tqm::testing
