/*
 * Runs the simulator as a child process and talks to its pseudo-terminal as a serial client would.
 * A start counts as successful only once the child has printed "ready"; after that a test sends
 * commands on its standard input and waits for text in the output gathered so far. The client side
 * opens the link non-blocking and in raw mode, so its waiting is done in poll and not in read or
 * write.
 */
#include "support/sim_process.h"
#include "support/termios_speed.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <cerrno>
#include <csignal>

namespace tqm::testing {

// A failed start is not reported from here, so callers check started() before they use link().
SimProcess::SimProcess(const QStringList& extraArgs) {
    start(builtBinary(), QStringList{"--seed", "7"} + extraArgs);
}

QString SimProcess::builtBinary() {
    return QStringLiteral(TQM8LK_SIM_BINARY);
}

bool SimProcess::start(const QString& program, const QStringList& extraArgs, QString* error,
                       int timeoutMs) {
    if (!dir_.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary directory");
        return false;
    }
    link_ = dir_.filePath("ttySIM");
    proc_.setProgram(program);
    proc_.setArguments(QStringList{"--link", link_} + extraArgs);
    // Standard error goes straight to the test's own, so output() and waitFor() see standard
    // output only.
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start();
    started_ = proc_.waitForStarted(timeoutMs) && waitFor("ready", timeoutMs);
    if (!started_ && error)
        *error = QStringLiteral("%1 not ready: %2\n%3").arg(program, proc_.errorString(), output());
    return started_;
}

SimProcess::~SimProcess() {
    if (proc_.state() != QProcess::NotRunning) {
        proc_.kill();
        proc_.waitForFinished(10000);
    }
}

// Reading drains the process's buffer, so the text is added to out_; this keeps the offsets given
// to waitFor() valid across calls.
QString SimProcess::output() {
    out_ += QString::fromUtf8(proc_.readAllStandardOutput());
    return out_;
}

bool SimProcess::waitFor(const QString& text, int timeoutMs, int from) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (output().indexOf(text, from) >= 0)
            return true;
        // Looks once more before giving up, since text may have come between the check above and
        // the process ending.
        if (deadline.hasExpired() || proc_.state() == QProcess::NotRunning)
            return output().indexOf(text, from) >= 0;
        proc_.waitForReadyRead(static_cast<int>(std::min<qint64>(100, deadline.remainingTime())));
    }
}

void SimProcess::send(const QString& command) {
    proc_.write((command + "\n").toUtf8());
    proc_.waitForBytesWritten(5000);
}

void SimProcess::signal(int sig) {
    ::kill(static_cast<pid_t>(proc_.processId()), sig);
}

// A crash also gives nullopt; a process that outlasts the wait is left running until the
// destructor kills it.
std::optional<int> SimProcess::stop() {
    proc_.terminate();
    if (!proc_.waitForFinished(10000))
        return std::nullopt;
    output();
    return proc_.exitStatus() == QProcess::NormalExit ? std::optional<int>(proc_.exitCode())
                                                      : std::nullopt;
}

PtyClient::PtyClient(const QString& path, unsigned baud, char parity, int stopBits) {
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Starts from no parity and one stop bit, so a parity other than 'E' or 'O' means none.
    t.c_cflag &= ~(PARENB | PARODD | CSTOPB | CMSPAR);
    if (parity == 'E')
        t.c_cflag |= PARENB;
    if (parity == 'O')
        t.c_cflag |= PARENB | PARODD;
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;
    // The module's rates all have a constant; anything else talks at the module's default.
    const speed_t speed = StandardSpeed(int(baud)) != 0 ? StandardSpeed(int(baud)) : B9600;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
}

PtyClient::~PtyClient() {
    close();
}

void PtyClient::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the descriptor as gone, so closing again, as the destructor does, has no effect, and
    // the read and write loops end at once.
    fd_ = -1;
}

void PtyClient::write(const Bytes& b) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < b.size()) {
        const ssize_t n = ::write(fd_, b.data() + done, b.size() - done);
        if (n > 0) {
            // The terminal may take only part of a frame; the next round goes on from the first
            // byte not yet taken.
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // The buffer is full or a signal came in between: wait up to 100 ms for room, then try
            // again.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

Bytes PtyClient::readNow() {
    Bytes out;
    std::uint8_t buf[256];
    while (fd_ >= 0) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

Bytes PtyClient::read(std::size_t count, int timeoutMs) {
    Bytes out;
    QDeadlineTimer deadline(timeoutMs);
    while (fd_ >= 0 && out.size() < count && !deadline.hasExpired()) {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<qint64>(100, deadline.remainingTime())));
        // Takes everything readable, so the result can be longer than count: asked for 5 with 8
        // waiting, it returns 8.
        const Bytes got = readNow();
        out.insert(out.end(), got.begin(), got.end());
    }
    return out;
}

}  // namespace tqm::testing
