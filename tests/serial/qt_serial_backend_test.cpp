/*
 * Runs the serial back-end, and the cComm object on top of it, against real pseudo-terminals, so
 * that opening, locking, line settings and hang-ups go through the kernel. Each test maps a COM
 * number to the slave path of a Pty and plays the module on the master side. Bytes reach the test
 * either by polling sio_read or through the Qt event loop, which has to be turned for
 * notifications to arrive. cComm gets a virtual clock and timer, so real time serves just as a
 * limit on waiting. Descriptor counts show whether the back-end has let go of a device.
 */
#include "serial/qt_serial_backend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "serial/baud_table.h"
#include "serial/ccomm.h"
#include "support/termios_speed.h"
#include "support/virtual_time.h"

namespace tqm {
namespace {

using testing::StandardSpeed;
using testing::VirtualClock;
using testing::VirtualScheduler;
using testing::VirtualTimer;

// A pseudo-terminal pair made by the test: the back-end opens the slave side by path, the test
// plays the module on the master side. The test keeps its own slave descriptor open so that the
// master does not see a hang-up between two opens of the back-end.
struct Pty {
    // Raw mode keeps the terminal layer from echoing the module's bytes back or translating line
    // ends, which would spoil binary comparisons. A failure is recorded with ADD_FAILURE because
    // the ASSERT macros return from the function and cannot be used in a constructor.
    Pty() {
        termios raw{};
        cfmakeraw(&raw);
        char name[128] = {};
        if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        path = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    // With the master gone the slave side sees a hang-up, which is how the tests pull the adapter
    // out. Resetting the descriptor to -1 keeps the destructor from closing it a second time.
    void closeMaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // A failed ASSERT leaves just this helper; the calling test carries on and will then usually
    // fail on the missing bytes.
    void write(const Bytes& b) const {
        ASSERT_EQ(::write(master, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    // Reads from the master until n bytes came or a generous limit passed.
    Bytes read(std::size_t n) const {
        // The result can be shorter than n after the limit, or longer if more was waiting, so
        // callers compare the whole content and not just a prefix.
        Bytes out;
        QDeadlineTimer limit(5000);
        while (out.size() < n && !limit.hasExpired()) {
            // Polling in slices of 50 ms keeps the blocking read from outlasting the deadline when
            // nothing arrives.
            pollfd pfd{master, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            std::uint8_t buf[256];
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got > 0)
                out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    // Descriptors of this process open on the slave device.
    int slaveDescriptors() const {
        // Descriptors are matched by device number, not by name, so it does not matter which path
        // they were opened through. The test's own slave descriptor is counted too: 1 means that
        // the back-end holds none.
        struct stat ref {};
        ::fstat(slave, &ref);
        int n = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        // QDir::System is needed because character devices are not covered by QDir::Files.
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
            struct stat st {};
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 &&
                S_ISCHR(st.st_mode) && st.st_rdev == ref.st_rdev)
                ++n;
        }
        return n;
    }

    int master = -1;
    int slave = -1;
    QString path;
};

QtSerialBackend::PortMapSource Map(QMap<int, QString> m) {
    // The map is copied into the closure, so later changes by the caller have no effect. A test
    // that needs a changing map passes a lambda capturing by reference instead.
    return [m] { return m; };
}

// Polls the back-end until n bytes came or a generous limit passed; real time is used only to
// wait for the bytes.
Bytes ReadBytes(QtSerialBackend& b, int port, std::size_t n) {
    Bytes out;
    QDeadlineTimer limit(5000);
    while (out.size() < n && !limit.hasExpired()) {
        char buf[64];
        // Zero and error codes are treated alike: wait 1 ms and ask again. A lost port therefore
        // shows up as a short result after the limit.
        const int got = b.sio_read(port, buf, sizeof buf);
        if (got > 0)
            out.insert(out.end(), buf, buf + got);
        else
            ::usleep(1000);
    }
    return out;
}

// A number the lookup knows is opened without the whole map (the command line's [Ports] entries,
// which spare it the look at the system's devices); one it does not know is the map's.
TEST(QtSerialBackendPty, ANumberTheLookupKnowsNeedsNoMap) {
    Pty listed;
    Pty system;
    int mapAsked = 0;
    QtSerialBackend backend([&] {
        ++mapAsked;
        // Number 1 has a different path here than in the lookup, so a mix-up of the two sources
        // would show in sio_devicePath as well as in the counter.
        return QMap<int, QString>{{1, QStringLiteral("/dev/null-not-this")}, {2, system.path}};
    });
    // An empty string is the lookup's way of saying that it does not know the number, which sends
    // the back-end on to the map.
    backend.setPortLookup([&](int port) { return port == 1 ? listed.path : QString(); });
    EXPECT_EQ(backend.sio_devicePath(1), listed.path);
    ASSERT_EQ(backend.sio_open(1), SIO_OK);
    EXPECT_EQ(mapAsked, 0);
    backend.sio_close(1);
    EXPECT_EQ(backend.sio_devicePath(2), system.path);
    EXPECT_EQ(mapAsked, 1);
    // Unknown to both sources, the number yields an empty path.
    EXPECT_EQ(backend.sio_devicePath(3), QString());
}

TEST(QtSerialBackendPty, OpensAtEveryRateParityAndStopSettingOfTheTable) {
    Pty pty;
    QtSerialBackend backend(Map({{1, pty.path}}));
    VirtualScheduler s;
    VirtualClock clock(s);
    VirtualTimer timer(s);
    cComm comm(backend, clock);
    comm.InitObject(timer);
    // Ten combinations per rate, five parities by two stop settings, each going through a fresh
    // open and close.
    for (const auto& e : BaudTable()) {
        const int rate = e.text.toInt();
        for (int parity = 0; parity <= 4; ++parity) {
            for (int stop = 0; stop <= 1; ++stop) {
                SCOPED_TRACE(QStringLiteral("%1 baud, parity %2, stop %3")
                                 .arg(rate)
                                 .arg(parity)
                                 .arg(stop)
                                 .toStdString());
                ASSERT_EQ(comm.OpenComm(1, rate, stop, parity), cComm::Opened)
                    << comm.LastOpenError().toStdString();
                EXPECT_EQ(backend.sio_getbaud(1), rate);
                // The line settings reached the device, as far as a pty keeps them (it forces
                // 8 data bits and drops the parity-enable flag).
                termios t{};
                // Terminal settings belong to the device and not to a descriptor, so the test's
                // own slave descriptor shows what the back-end has set.
                ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
                // Where StandardSpeed gives 0 there is no constant to compare with, and the rate
                // is checked through sio_getbaud alone.
                if (StandardSpeed(rate) != 0) {
                    EXPECT_EQ(cfgetospeed(&t), StandardSpeed(rate));
                }
                EXPECT_EQ((t.c_cflag & CSTOPB) != 0, stop == 1);
                // PARODD and CMSPAR together mean mark parity (3), CMSPAR alone space (4), PARODD
                // alone odd (1). Parities 0 and 2 look the same here, since the enable flag that
                // would separate them is dropped.
                EXPECT_EQ((t.c_cflag & PARODD) != 0, parity == 1 || parity == 3);
                EXPECT_EQ((t.c_cflag & CMSPAR) != 0, parity == 3 || parity == 4);
                comm.CloseComm();
                EXPECT_FALSE(backend.isOpen(1));
            }
        }
    }
}

TEST(QtSerialBackendPty, BytesWrittenOnOneSideArePolledOnTheOther) {
    Pty pty;
    QtSerialBackend backend(Map({{3, pty.path}}));
    ASSERT_EQ(backend.sio_open(3), SIO_OK) << backend.sio_lastError(3).toStdString();
    ASSERT_EQ(backend.sio_ioctl(3, 12, P_NONE | BIT_8 | STOP_1), SIO_OK);
    char none[8];
    // An idle line reads as 0 bytes, which is distinct from the negative-or-lost results an owner
    // has to react to.
    EXPECT_EQ(backend.sio_read(3, none, sizeof none), 0);

    // Both messages contain zero bytes, so a length taken from a terminator would cut them short.
    const Bytes reply{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
    pty.write(reply);
    EXPECT_EQ(ReadBytes(backend, 3, reply.size()), reply);

    const Bytes request{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    EXPECT_EQ(backend.sio_write(3, reinterpret_cast<const char*>(request.data()),
                                static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    EXPECT_EQ(pty.read(request.size()), request);
    EXPECT_EQ(backend.sio_close(3), SIO_OK);
}

// A pseudo-terminal has no RS-485 mode: asked for direction control, the port raises RTS
// around each send instead, keeps working both ways, and is off again once closed.
TEST(QtSerialBackendPty, Rs485WithoutTheDriversModeFallsBackToRtsAroundTheSend) {
    Pty pty;
    QtSerialBackend backend(Map({{3, pty.path}}));
    EXPECT_EQ(backend.rs485Direction(3), Rs485Direction::Off);
    // Direction control is requested while the port is closed and is resolved by the open that
    // follows; that is when rs485Direction first reports a mode.
    backend.setRs485(3, true);
    ASSERT_EQ(backend.sio_open(3), SIO_OK) << backend.sio_lastError(3).toStdString();
    EXPECT_EQ(backend.rs485Direction(3), Rs485Direction::RtsAroundSend);
    EXPECT_EQ(backend.sio_RTS(3, 1), SIO_OK);  // the direction's, not the caller's
    const Bytes request{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    EXPECT_EQ(backend.sio_write(3, reinterpret_cast<const char*>(request.data()),
                                static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    EXPECT_EQ(pty.read(request.size()), request);
    const Bytes reply{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
    pty.write(reply);
    EXPECT_EQ(ReadBytes(backend, 3, reply.size()), reply);
    EXPECT_EQ(backend.sio_close(3), SIO_OK);
    // The request made with setRs485 still stands at this point, so Off reflects the closed port
    // and not a withdrawn setting.
    EXPECT_EQ(backend.rs485Direction(3), Rs485Direction::Off);
    // Off again, the same port opens without it.
    backend.setRs485(3, false);
    ASSERT_EQ(backend.sio_open(3), SIO_OK);
    EXPECT_EQ(backend.rs485Direction(3), Rs485Direction::Off);
    EXPECT_EQ(backend.sio_close(3), SIO_OK);
}

TEST(QtSerialBackendPty, SerialObjectSendsAndHandsOnWhatTheLineBrings) {
    Pty pty;
    QtSerialBackend backend(Map({{1, pty.path}}));
    VirtualScheduler s;
    VirtualClock clock(s);
    VirtualTimer timer(s);
    cComm comm(backend, clock);
    comm.InitObject(timer);
    Bytes got;
    // The handler appends because a reply may be handed on in several pieces.
    comm.Received.connect([&](const Bytes& b) { got.insert(got.end(), b.begin(), b.end()); });
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), cComm::Opened) << comm.LastOpenError().toStdString();
    // The port reports what arrives through the event loop; nothing is polled.
    EXPECT_TRUE(comm.notified());
    // With notifications working, the polling timer stays off. The virtual scheduler is not
    // advanced in this test either, so whatever arrives must have come through the event loop.
    EXPECT_FALSE(timer.enabled());

    const Bytes request{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    comm.SendData(request);
    EXPECT_EQ(pty.read(request.size()), request);

    const Bytes reply{0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
    pty.write(reply);
    QDeadlineTimer limit(5000);
    // Arrivals are delivered from within processEvents, so just waiting here would bring nothing.
    while (got.size() < reply.size() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(got, reply);
    EXPECT_EQ(timer.ticks(), 0u);
    EXPECT_EQ(comm.DataLen(), 0) << "no burst is kept for anyone to take";
}

TEST(QtSerialBackendPty, VanishedPeerLeavesThePortClosed) {
    Pty pty;
    QtSerialBackend backend(Map({{1, pty.path}}));
    ASSERT_EQ(backend.sio_open(1), SIO_OK) << backend.sio_lastError(1).toStdString();
    EXPECT_EQ(pty.slaveDescriptors(), 2);  // the test's and the back-end's

    pty.closeMaster();
    int result = 0;
    char buf[16];
    QDeadlineTimer limit(5000);
    // The hang-up need not show in the first read, so other results are passed over until the loss
    // is reported or the limit ends the wait.
    while (result != SIO_PORTLOST && !limit.hasExpired()) {
        result = backend.sio_read(1, buf, sizeof buf);
        if (result != SIO_PORTLOST)
            ::usleep(1000);
    }
    EXPECT_EQ(result, SIO_PORTLOST);
    EXPECT_FALSE(backend.isOpen(1));
    // The descriptor is already released here, before the owner has called sio_close.
    EXPECT_EQ(pty.slaveDescriptors(), 1);
    EXPECT_FALSE(backend.sio_lastError(1).isEmpty());
    // The owner learns it at every call until it closes the port itself.
    EXPECT_EQ(backend.sio_read(1, buf, sizeof buf), SIO_PORTLOST);
    EXPECT_EQ(backend.sio_write(1, "x", 1), SIO_PORTLOST);
    // Closing acknowledges the loss. It succeeds although the device is long gone, and afterwards
    // the number answers SIO_BADPORT like one that was not opened.
    EXPECT_EQ(backend.sio_close(1), SIO_OK);
    EXPECT_EQ(backend.sio_read(1, buf, sizeof buf), SIO_BADPORT);
}

TEST(QtSerialBackendPty, VanishedPeerSeenByTheEventLoopClosesThePort) {
    Pty pty;
    QtSerialBackend backend(Map({{1, pty.path}}));
    ASSERT_EQ(backend.sio_open(1), SIO_OK) << backend.sio_lastError(1).toStdString();
    pty.closeMaster();
    // Left open, the port would report its error at every turn of the loop; it must close.
    for (int i = 0; i < 1000 && backend.isOpen(1); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(backend.isOpen(1));
    EXPECT_EQ(pty.slaveDescriptors(), 1);
    char buf[16];
    // A loss noticed by the event loop is kept for the owner and told at the next read.
    EXPECT_EQ(backend.sio_read(1, buf, sizeof buf), SIO_PORTLOST);
}

TEST(QtSerialBackendPty, SerialObjectClosesAVanishedPortAndSaysSoOnce) {
    Pty pty;
    QtSerialBackend backend(Map({{1, pty.path}}));
    VirtualScheduler s;
    VirtualClock clock(s);
    VirtualTimer timer(s);
    cComm comm(backend, clock);
    comm.InitObject(timer);
    int lost = 0;
    comm.OnLost.connect([&] { ++lost; });
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), cComm::Opened) << comm.LastOpenError().toStdString();
    EXPECT_TRUE(comm.notified()) << "the port reports arrivals and failures itself";
    pty.closeMaster();
    // The port's failure comes through the event loop, as in the tool.
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        s.advance(50);
    }
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(backend.isOpen(1));
    EXPECT_EQ(pty.slaveDescriptors(), 1);
}

TEST(QtSerialBackendPty, PortHeldElsewhereIsBusy) {
    Pty pty;
    QtSerialBackend first(Map({{1, pty.path}}));
    // The same device under another number in another back-end: the refusal must follow the
    // device, not the COM number.
    QtSerialBackend second(Map({{4, pty.path}}));
    ASSERT_EQ(first.sio_open(1), SIO_OK);
    // Opening a port twice in one back-end is refused as well, and the first open stays valid, as
    // the successful close below shows.
    EXPECT_EQ(first.sio_open(1), SIO_OPENFAIL);
    EXPECT_EQ(second.sio_open(4), SIO_OPENFAIL);
    EXPECT_TRUE(second.sio_lastError(4).contains(pty.path));
    EXPECT_EQ(first.sio_close(1), SIO_OK);
    // The earlier refusal leaves nothing behind; once the holder closes, the same call succeeds.
    EXPECT_EQ(second.sio_open(4), SIO_OK);
    EXPECT_EQ(second.sio_close(4), SIO_OK);
}

TEST(QtSerialBackendPty, SerialObjectListsOnlyTheOpenablePorts) {
    Pty present;
    Pty busy;
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("not-a-tty")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QtSerialBackend holder(Map({{1, busy.path}}));
    // The holder has to stay open until the list is made, since its lock is what makes number 5
    // unusable.
    ASSERT_EQ(holder.sio_open(1), SIO_OK);

    // Numbers 2 and 40 share one device. Both can be listed only if the probe of one is closed
    // again before the other is tried.
    QtSerialBackend backend(Map({{2, present.path},
                                 {5, busy.path},
                                 {6, dir.filePath(QStringLiteral("missing"))},
                                 {7, plain.fileName()},
                                 {40, present.path}}));
    VirtualScheduler s;
    VirtualClock clock(s);
    cComm comm(backend, clock);
    std::vector<std::int32_t> list;
    EXPECT_EQ(comm.GetComPortList(list), 2);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 40);
    EXPECT_FALSE(backend.isOpen(2));
    EXPECT_FALSE(backend.isOpen(40));
    // Those left out are named with the reason, for the port list to say.
    std::map<int, QString> why;
    // Keyed by number, the reasons can be checked without relying on the order in which they are
    // reported.
    for (const cComm::UnusablePort& u : comm.UnusablePorts())
        why[u.port] = u.device + QStringLiteral(": ") + u.why;
    ASSERT_EQ(why.size(), 3u);
    EXPECT_EQ(
        why[5],
        busy.path + ": in use by another program (Permission error while locking the device)");
    // The wording after the path is the system's message for ENOENT, and the bracketed part in the
    // next check is the one for ENOTTY.
    EXPECT_EQ(why[6], dir.filePath("missing") + ": No such file or directory");
    EXPECT_EQ(why[7], plain.fileName() + ": not a serial port (Inappropriate ioctl for device)");
}

TEST(QtSerialBackendPty, OpenFailuresAreTold) {
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("not-a-tty")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString missing = dir.filePath(QStringLiteral("missing"));
    QtSerialBackend backend(Map({{6, missing}, {7, plain.fileName()}}));

    // An unlisted number, a missing path and a plain file share one return code, so the text of
    // sio_lastError is what tells them apart.
    EXPECT_EQ(backend.sio_open(3), SIO_BADPORT);
    EXPECT_TRUE(backend.sio_lastError(3).contains(QStringLiteral("COM3")));
    EXPECT_EQ(backend.sio_open(6), SIO_BADPORT);
    EXPECT_TRUE(backend.sio_lastError(6).contains(missing));
    EXPECT_EQ(backend.sio_open(7), SIO_BADPORT);
    EXPECT_TRUE(backend.sio_lastError(7).contains(QStringLiteral("not a serial port")));
    EXPECT_EQ(backend.sio_open(0), SIO_BADPORT);
    char buf[4];
    EXPECT_EQ(backend.sio_read(3, buf, sizeof buf), SIO_BADPORT);
    EXPECT_EQ(backend.sio_write(3, "x", 1), SIO_BADPORT);
    EXPECT_EQ(backend.sio_ioctl(3, 12, 3), SIO_BADPORT);
    // Just the sign matters here: a caller must not be able to take the answer for a rate.
    EXPECT_LE(backend.sio_getbaud(3), 0);
}

TEST(QtSerialBackendPty, MapIsResolvedAtEachOpen) {
    Pty pty;
    QMap<int, QString> entries;
    // Capturing by reference lets the insertion below reach the back-end without any call to tell
    // it.
    QtSerialBackend backend([&] { return entries; });
    EXPECT_EQ(backend.sio_open(9), SIO_BADPORT);
    EXPECT_TRUE(backend.sio_devicePath(9).isEmpty());
    // A simulator registers itself while the tool runs.
    entries.insert(9, pty.path);
    EXPECT_EQ(backend.sio_devicePath(9), pty.path);
    // The failed open of the same number before is not held against it.
    EXPECT_EQ(backend.sio_open(9), SIO_OK);
    EXPECT_EQ(backend.sio_close(9), SIO_OK);
}

TEST(QtSerialBackendPty, SettingsOutsideWhatTheRoutinesOfferAreRefused) {
    Pty pty;
    QtSerialBackend backend(Map({{1, pty.path}}));
    ASSERT_EQ(backend.sio_open(1), SIO_OK);
    // The refused settings do not cost the port: the valid calls further down still succeed on the
    // same open.
    EXPECT_EQ(backend.sio_ioctl(1, 20, 3), SIO_BADPARM);
    EXPECT_EQ(backend.sio_ioctl(1, -1, 3), SIO_BADPARM);
    EXPECT_EQ(backend.sio_ioctl(1, 12, 16 | 3), SIO_BADPARM);  // no such parity
    EXPECT_EQ(backend.sio_flowctrl(1, 3 | 12), SIO_BADPARM);
    EXPECT_EQ(backend.sio_flowctrl(1, 0), SIO_OK);
    unsigned long ms = 0;
    EXPECT_EQ(backend.sio_SetWriteTimeouts(1, 777), SIO_OK);
    // The value comes back through the pointer, while the return value carries just the status.
    EXPECT_EQ(backend.sio_GetWriteTimeouts(1, &ms), SIO_OK);
    EXPECT_EQ(ms, 777u);
    EXPECT_EQ(backend.sio_close(1), SIO_OK);
    // A second close is reported as an error and not silently accepted.
    EXPECT_EQ(backend.sio_close(1), SIO_BADPORT);
}

// A device the user may not open names the group that owns it. Runs in a child process that
// gives up root, since root may open anything.
TEST(QtSerialBackendPty, PermissionRefusalNamesTheOwningGroup) {
    Pty pty;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pty.path).constData(), &st), 0);
    const struct group* g = ::getgrgid(st.st_gid);
    // A group id without a name makes getgrgid return null, and the bare number is then expected
    // in the message.
    const QString group = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
    // Mode 0 shuts out the owner too, so the refusal also happens when the tests run as an
    // ordinary user.
    ASSERT_EQ(::chmod(QFile::encodeName(pty.path).constData(), 0), 0);

    // The privileges are given up in a child because setuid called by root cannot be undone, and
    // the remaining tests would lose their rights.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An ordinary user skips the change of uid. The child reports by exit status through
        // _exit, since a test failure recorded in its memory would not reach the parent, and a
        // normal exit would run the parent's exit handlers a second time.
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(3);
        QtSerialBackend backend(Map({{1, pty.path}}));
        const int rc = backend.sio_open(1);
        const QString why = backend.sio_lastError(1);
        if (rc != SIO_ACCESS)
            ::_exit(1);
        if (!why.contains(QStringLiteral("'%1'").arg(group)) || !why.contains(pty.path))
            ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    // Waiting comes before the mode is restored; otherwise the child might find the device
    // openable again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(pty.path).constData(), st.st_mode & 07777);
    // A child killed by a signal has no exit status, so this is checked before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not SIO_ACCESS, 2: reason lacks the group, 3: setuid";
}

}  // namespace
}  // namespace tqm
