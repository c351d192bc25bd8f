// Ctrl-C and SIGTERM on a line that never goes quiet: the tqm8lk-cli binary on a pseudo-terminal
// whose other end sends a random byte every 2 ms, so no request ever finds the 3.5 characters
// of silence it waits for. Each command is started, seen to be still at work a moment later,
// signalled, and must end soon with exit 4 and what it had done. The limit after the signal is
// a generous 3 s so a loaded machine does not fail it; how soon the link answers an
// interruption is a matter of its waits, each at most half a second (link.cpp).
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "cli/cli.h"
#include "cli_world.h"
#include "support/cli_on_pty.h"

namespace tqm::testing {
namespace {

// A pseudo-terminal whose far end is a line that never goes quiet: a byte of noise every 2 ms
// (shorter than one character at 1200 baud, and far shorter than the 3.5 characters a request
// waits for). What the tool writes is read and thrown away.
class NeverQuietLine {
  public:
    NeverQuietLine() {
        if (::openpty(&master_, &slave_, name_, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B38400);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        noise_ = std::thread([this] { Run(); });
    }
    ~NeverQuietLine() {
        stop_ = true;
        if (noise_.joinable())
            noise_.join();
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    NeverQuietLine(const NeverQuietLine&) = delete;
    NeverQuietLine& operator=(const NeverQuietLine&) = delete;

    bool ok() const { return master_ >= 0; }
    QString path() const { return QString::fromLatin1(name_); }
    // Whether the tool has set the line's rate (the fixture leaves it at 38400, which no case
    // here asks for): it has opened the port and is at work.
    bool configured() const {
        termios t{};
        return ::tcgetattr(master_, &t) == 0 && ::cfgetospeed(&t) != B38400;
    }

  private:
    void Run() {
        std::mt19937 random(37);
        char sink[256];
        while (!stop_) {
            const char byte = static_cast<char>(random() & 0xFF);
            // A full buffer (nobody reading yet) drops the byte: noise is noise.
            (void)!::write(master_, &byte, 1);
            while (::read(master_, sink, sizeof sink) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    char name_[128] = {};
    std::thread noise_;
    std::atomic<bool> stop_{false};
};

struct InterruptCase {
    const char* name;
    QStringList args;  // after the port
    int signal;
    // A line the command prints, at the start or as it goes, that must be in what it left.
    const char* donePrinted;
    // How many lines it must have printed on stdout before the signal (a watch's failed reads
    // are lines), all of which must be in what it left.
    int linesBefore;
};

void PrintTo(const InterruptCase& k, std::ostream* os) {
    *os << k.name;
}

class CliInterrupt : public CliOnPtyTest, public ::testing::WithParamInterface<InterruptCase> {};

// Bounded waits for the process's own signs of life; the only figure measured is the time from
// the signal to the end, against a generous limit.
TEST_P(CliInterrupt, TheSignalEndsTheCommandWithExit4AndWhatItDid) {
    const InterruptCase& k = GetParam();
    NeverQuietLine line;
    ASSERT_TRUE(line.ok());
    ASSERT_TRUE(home_.isValid());
    ListAsCom1(line.path());

    QProcess p;
    Start(p, QStringList{k.args.front(), QStringLiteral("COM1")} + k.args.mid(1));
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!line.configured() && waited.elapsed() < 20000 && p.state() == QProcess::Running)
        p.waitForFinished(10);
    ASSERT_TRUE(line.configured()) << p.readAllStandardError().toStdString();
    QByteArray out;
    while (out.count('\n') < k.linesBefore && p.state() == QProcess::Running &&
           waited.elapsed() < 20000) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    ASSERT_GE(out.count('\n'), k.linesBefore) << out.toStdString();
    // Still at work a moment later: the line keeps every request back.
    ASSERT_FALSE(p.waitForFinished(300)) << p.readAllStandardError().toStdString();

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), k.signal), 0);
    Ran r = Finish(p, 10000);
    const qint64 took = sinceSignal.elapsed();
    r.out = QString::fromUtf8(out) + r.out;
    EXPECT_EQ(r.code, 4) << r.err.toStdString();
    EXPECT_LT(took, 3000) << "the command went on " << took << " ms after the signal";
    EXPECT_TRUE(r.err.contains(QStringLiteral("interrupted")) ||
                r.err.contains(QStringLiteral("stopped")))
        << r.err.toStdString();
    EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(k.donePrinted)))
        << r.out.toStdString() << r.err.toStdString();
    // What it printed before the signal is kept, in whole lines, none cut off by the end.
    EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(out))) << r.out.toStdString();
    EXPECT_TRUE(r.out.isEmpty() || r.out.endsWith('\n')) << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    NeverQuietLine, CliInterrupt,
    ::testing::Values(
        InterruptCase{"ResetWait5", {"reset", "--wait", "5"}, SIGINT, "power the module on now", 0},
        InterruptCase{
            "ResetWait5Term", {"reset", "--wait", "5"}, SIGTERM, "power the module on now", 0},
        InterruptCase{"Read1200", {"read", "--baud", "1200"}, SIGINT, "read: interrupted", 0},
        InterruptCase{"Watch",
                      {"watch", "--every", "0.2", "--timeout", "100"},
                      SIGINT,
                      "time,temperature\n",
                      2},
        InterruptCase{"WatchJsonTerm",
                      {"watch", "--json", "--every", "0.2", "--timeout", "100"},
                      SIGTERM,
                      "\"error\"",
                      1},
        InterruptCase{"Survey1200", {"survey", "--baud", "1200"}, SIGINT, "survey: stopped", 0},
        InterruptCase{"Dump", {"dump"}, SIGINT, "dump: interrupted", 0}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) {
        return std::string(info.param.name);
    });

// The same in virtual time, where the figure itself is exact: the interruption comes 1.5 s in,
// on a line with a byte of noise every 2 ms, and the command must have ended within the half
// second that is the longest wait on the line. A signal ends a real blocking wait at once; here
// nothing cuts a wait short, so this is the worst case.
struct VirtualInterruptCase {
    const char* name;
    QStringList args;  // after the port
};

void PrintTo(const VirtualInterruptCase& k, std::ostream* os) {
    *os << k.name;
}

class CliInterruptInVirtualTime : public ::testing::TestWithParam<VirtualInterruptCase> {};

TEST_P(CliInterruptInVirtualTime, EndsWithinHalfASecondOfTheInterruption) {
    const VirtualInterruptCase& k = GetParam();
    CliWorld w;
    w.module(1, At(9600, 1));
    w.ports.setNoise(1, 2, Bytes{0x5A});
    constexpr std::uint64_t kAtMs = 1500;
    std::uint64_t askedAt = 0;
    w.interrupted = [&] {
        if (w.sched.now() < kAtMs)
            return false;
        if (askedAt == 0)
            askedAt = w.sched.now();
        return true;
    };
    EXPECT_EQ(w.run(QStringList{k.args.front(), QStringLiteral("COM1")} + k.args.mid(1)),
              kExitStopped)
        << w.err.toStdString();
    // Why it ended is the last line, after what it printed of the work done.
    EXPECT_TRUE(w.lastError().endsWith(QStringLiteral(": interrupted")) ||
                w.lastError().endsWith(QStringLiteral(": stopped")))
        << w.err.toStdString();
    ASSERT_GT(askedAt, 0u) << "the command never looked";
    EXPECT_LE(w.sched.now(), kAtMs + 500) << "ended " << (w.sched.now() - kAtMs) << " ms after";
}

INSTANTIATE_TEST_SUITE_P(
    NeverQuietLine, CliInterruptInVirtualTime,
    ::testing::Values(VirtualInterruptCase{"Reset", {"reset", "--wait", "5"}},
                      VirtualInterruptCase{"Read1200", {"read", "--baud", "1200"}},
                      VirtualInterruptCase{"Watch", {"watch"}},
                      VirtualInterruptCase{"WatchSeveral", {"watch", "--address", "1,2,3"}},
                      VirtualInterruptCase{"Survey1200", {"survey", "--baud", "1200"}},
                      VirtualInterruptCase{"Dump", {"dump"}},
                      VirtualInterruptCase{"Write", {"write", "offset=1.5", "interval=9"}},
                      VirtualInterruptCase{"Restart", {"restart", "--timeout", "3000"}},
                      VirtualInterruptCase{"Provision", {"provision", "--set", "interval=9"}}),
    [](const ::testing::TestParamInfo<VirtualInterruptCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace tqm::testing
