#include "serial/system_device_watcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/virtual_time.h"

namespace tqm {
namespace {

using testing::VirtualScheduler;
using testing::VirtualTimer;

bool Touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

QStringList PathsOf(const QList<SerialDevice>& devices) {
    QStringList paths;
    for (const SerialDevice& d : devices)
        paths << d.path;
    return paths;
}

// Only listed ports: their paths (links in a private directory, as the simulator makes them)
// are looked at on the slow timer; a device that comes or goes is reported within one tick,
// and nothing is reported while nothing changes. No system device is looked at.
TEST(SystemDeviceWatcher, ListedPathsAreFollowedWithinOneSlowTick) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("pts-7"));
    const QString link = dir.filePath(QStringLiteral("ttyTQM8LK"));
    const QString never = dir.filePath(QStringLiteral("never"));
    QStringList listed{link, never};

    VirtualScheduler sched;
    VirtualTimer timer(sched);
    SystemDeviceWatcher::Options o;
    o.listedPaths = [&listed] { return listed; };
    o.useSystemPorts = false;
    o.initialDevices = [] {
        ADD_FAILURE() << "system devices enumerated in listed-ports mode";
        return QStringList();
    };
    SystemDeviceWatcher watcher(o, timer);
    int reports = 0;
    watcher.Changed.connect([&reports] { ++reports; });
    EXPECT_FALSE(watcher.usingUdev());
    EXPECT_TRUE(watcher.Present().isEmpty());

    // The link appears before its target: no device yet.
    ASSERT_TRUE(QFile::link(target, link));
    sched.advance(3000);
    EXPECT_EQ(reports, 0);
    ASSERT_TRUE(Touch(target));
    const std::uint64_t t0 = sched.now();
    ASSERT_TRUE(sched.advanceUntil([&reports] { return reports == 1; }, 5000));
    EXPECT_LE(sched.now() - t0, std::uint64_t(SystemDeviceWatcher::kSlowCheckMs));
    EXPECT_EQ(PathsOf(watcher.Present()), QStringList{link});

    sched.advance(5000);
    EXPECT_EQ(reports, 1);

    // An entry added to the settings while the tool runs is looked at from the next tick on.
    const QString added = dir.filePath(QStringLiteral("added"));
    ASSERT_TRUE(Touch(added));
    listed << added;
    sched.advance(SystemDeviceWatcher::kSlowCheckMs);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(PathsOf(watcher.Present()), (QStringList{added, link}));

    ASSERT_TRUE(QFile::remove(target));
    sched.advance(SystemDeviceWatcher::kSlowCheckMs);
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(PathsOf(watcher.Present()), QStringList{added});

    // A device server or a gateway listed by its network name is there while it is listed.
    listed << QStringLiteral("tcp://10.0.0.5:4001");
    sched.advance(SystemDeviceWatcher::kSlowCheckMs);
    EXPECT_EQ(reports, 4);
    EXPECT_EQ(PathsOf(watcher.Present()), (QStringList{added, "tcp://10.0.0.5:4001"}));
}

// Without udev the device directory's names are read on the slow timer: plug-in kinds come and
// go, the on-board ports found at start stay, and other names are not serial devices.
TEST(SystemDeviceWatcher, WithoutUdevTheDeviceDirectoryIsScannedByName) {
    QTemporaryDir dev;
    QTemporaryDir byId;
    QTemporaryDir byPath;
    ASSERT_TRUE(dev.isValid() && byId.isValid() && byPath.isValid());
    ASSERT_TRUE(Touch(dev.filePath("ttyS0")) && Touch(dev.filePath("tty0")));
    VirtualScheduler sched;
    VirtualTimer timer(sched);
    SystemDeviceWatcher::Options o;
    o.useUdev = false;
    o.devDir = dev.path();
    o.byIdDir = byId.path();
    o.byPathDir = byPath.path();
    o.initialDevices = [&dev] { return QStringList{dev.filePath("ttyS0")}; };
    SystemDeviceWatcher watcher(o, timer);
    int reports = 0;
    watcher.Changed.connect([&reports] { ++reports; });
    EXPECT_EQ(PathsOf(watcher.Present()), QStringList{dev.filePath("ttyS0")});

    ASSERT_TRUE(Touch(dev.filePath("ttyUSB0")) && Touch(dev.filePath("ttyprintk")));
    const QString id = byId.filePath("usb-FTDI_FT232R_A1-if00-port0");
    ASSERT_TRUE(QFile::link(dev.filePath("ttyUSB0"), id));
    // Its place: identical adapters share the by-id name, never the by-path one.
    const QString place = byPath.filePath("pci-0000:00:14.0-usb-0:2:1.0-port0");
    ASSERT_TRUE(QFile::link(dev.filePath("ttyUSB0"), place));
    sched.advance(SystemDeviceWatcher::kSlowCheckMs);
    EXPECT_EQ(reports, 1);
    const QList<SerialDevice> now = watcher.Present();
    ASSERT_EQ(now.size(), 2);
    EXPECT_TRUE(now.contains(SerialDevice{dev.filePath("ttyUSB0"), id, place}));
    EXPECT_TRUE(
        now.contains(SerialDevice{dev.filePath("ttyS0"), dev.filePath("ttyS0"), QString()}));

    ASSERT_TRUE(QFile::remove(dev.filePath("ttyUSB0")));
    sched.advance(SystemDeviceWatcher::kSlowCheckMs);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(PathsOf(watcher.Present()), QStringList{dev.filePath("ttyS0")});
}

TEST(StableIdentity, TheByIdLinkOfTheDeviceElseThePath) {
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    ASSERT_TRUE(QDir(dev.path()).mkpath("serial/by-id"));
    const QString byId = dev.filePath("serial/by-id");
    ASSERT_TRUE(Touch(dev.filePath("ttyUSB0")) && Touch(dev.filePath("ttyUSB1")));
    const QString link = byId + "/usb-1a86_USB_Serial-if00-port0";
    ASSERT_TRUE(QFile::link(dev.filePath("ttyUSB1"), link));
    EXPECT_EQ(StableIdentity(dev.filePath("ttyUSB1"), byId), link);
    EXPECT_EQ(StableIdentity(dev.filePath("ttyUSB0"), byId), dev.filePath("ttyUSB0"));
    EXPECT_EQ(StableIdentity(dev.filePath("gone"), byId), dev.filePath("gone"));
    EXPECT_EQ(StableIdentity(dev.filePath("ttyUSB1"), dev.filePath("no-such-dir")),
              dev.filePath("ttyUSB1"));
}

TEST(IsPlugInName, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"ttyUSB0", true}, {"ttyACM12", true}, {"rfcomm0", true}, {"ttyS0", false},
        {"tty0", false},   {"ttyAMA0", false}, {"ptmx", false},
    };
    for (const auto& [name, plugIn] : cases)
        EXPECT_EQ(IsPlugInName(QString::fromLatin1(name)), plugIn) << name;
}

}  // namespace
}  // namespace tqm
