#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>

#include "rtu/bytes.h"

namespace tqm::testing {

// The tqm8lk-sim binary started for a test, on a link in a private directory. Waits are bounded
// waits for output or bytes; none of them measures time.
class SimProcess {
  public:
    SimProcess() = default;
    // Starts the simulator of this build with a fixed seed and extraArgs (later options win).
    explicit SimProcess(const QStringList& extraArgs);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts program and waits (at most timeoutMs) until it reports that it is ready; on failure
    // says why in *error when given.
    bool start(const QString& program, const QStringList& extraArgs, QString* error = nullptr,
               int timeoutMs = 10000);
    // The simulator binary of this build.
    static QString builtBinary();

    bool started() const { return started_; }
    QString link() const { return link_; }
    // Everything the simulator printed so far.
    QString output();
    // Waits up to timeoutMs for a line containing text (that appeared after `from` characters
    // of output); true when it came.
    bool waitFor(const QString& text, int timeoutMs = 10000, int from = 0);
    int outputSize() { return output().size(); }
    void send(const QString& command);
    void signal(int sig);
    // Stops it with SIGTERM; its exit code, or nullopt when it did not end.
    std::optional<int> stop();

  private:
    QTemporaryDir dir_;
    QProcess proc_;
    QString link_;
    QString out_;
    bool started_ = false;
};

// A client of the pseudo-terminal through termios, the way a serial program opens a port.
class PtyClient {
  public:
    // parity: 'N', 'E' or 'O'.
    PtyClient(const QString& path, unsigned baud, char parity = 'N', int stopBits = 1);
    ~PtyClient();
    bool isOpen() const { return fd_ >= 0; }
    void write(const Bytes& b);
    // Reads until `count` bytes have come or timeoutMs passed; returns what came.
    Bytes read(std::size_t count, int timeoutMs = 3000);
    // What is readable right now, without waiting.
    Bytes readNow();
    void close();

  private:
    int fd_ = -1;
};

}  // namespace tqm::testing
