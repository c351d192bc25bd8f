// What tqm8lk-cli loads: a command on a serial port maps neither QtNetwork nor QtGui (each is in
// a module of its own, loaded by the command that needs it; cli_network_test reads through the
// network module). The program runs on a pseudo-terminal of the test's own that never answers;
// its mappings are read once it has written its request. Waits are bounded waits for the
// process or for its bytes; none measures time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>

#include "support/cli_on_pty.h"

namespace tqm::testing {
namespace {

class CliStartup : public CliOnPtyTest {
  protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }
    // The shared objects mapped by the running process.
    static QStringList Mapped(qint64 pid) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (!maps.open(QIODevice::ReadOnly))
            return {};
        QStringList libraries;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const int slash = static_cast<int>(line.indexOf('/'));
            if (slash >= 0 && line.contains(".so"))
                libraries << QString::fromLocal8Bit(line.mid(slash));
        }
        libraries.removeDuplicates();
        return libraries;
    }
};

TEST_F(CliStartup, AReadOnASerialPortMapsNeitherQtNetworkNorQtGui) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // Our slave side stays open, so the master never reports a hang-up in between.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    QProcess p;
    Start(p, {"read", QString::fromLocal8Bit(name), "temperature", "--timeout", "20000"});
    ASSERT_TRUE(p.waitForStarted(10000));
    pollfd fd{master, POLLIN, 0};
    const bool wrote = ::poll(&fd, 1, 20000) == 1 && (fd.revents & POLLIN) != 0;
    const QStringList libraries = Mapped(p.processId());
    p.kill();
    p.waitForFinished(10000);
    ::close(slave);
    ::close(master);
    ASSERT_TRUE(wrote) << "no request";
    // QtSerialPort is what it reads through: the mappings were read.
    EXPECT_TRUE(libraries.filter(QStringLiteral("libQt6SerialPort")).size() == 1)
        << libraries.join(' ').toStdString();
    EXPECT_TRUE(libraries.filter(QStringLiteral("libQt6Network")).isEmpty())
        << libraries.join(' ').toStdString();
    EXPECT_TRUE(libraries.filter(QStringLiteral("libQt6Gui")).isEmpty())
        << libraries.join(' ').toStdString();
    EXPECT_TRUE(libraries.filter(QStringLiteral("tqm8lk-network")).isEmpty())
        << libraries.join(' ').toStdString();
}

}  // namespace
}  // namespace tqm::testing
