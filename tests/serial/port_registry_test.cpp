#include "serial/port_registry.h"

#include <gtest/gtest.h>

#include <QList>
#include <QMap>
#include <QString>

namespace tqm {
namespace {

SerialDevice Dev(const char* path, const char* identity = nullptr, const char* place = nullptr) {
    const QString p = QString::fromLatin1(path);
    return SerialDevice{p, identity ? QString::fromLatin1(identity) : p,
                        place ? QString::fromLatin1(place) : QString()};
}

// The settings store's two sections as the registry sees them.
struct Store {
    QMap<int, QString> listed;                 // [Ports]
    QMap<int, PortRegistry::Held> remembered;  // [SystemPorts]
    int saves = 0;
    PortRegistry::Memory memory() {
        return PortRegistry::Memory{[this] { return remembered; },
                                    [this](int n, const PortRegistry::Held& held) {
                                        ++saves;
                                        if (held.identity.isEmpty())
                                            remembered.remove(n);
                                        else
                                            remembered.insert(n, held);
                                    }};
    }
    // number -> identity, as an older run wrote the memory.
    void rememberOld(const QMap<int, QString>& identities) {
        for (auto it = identities.cbegin(); it != identities.cend(); ++it)
            remembered.insert(it.key(), PortRegistry::Held{it.value(), QString(), 0});
    }
    QMap<int, QString> identities() const {
        QMap<int, QString> m;
        for (auto it = remembered.cbegin(); it != remembered.cend(); ++it)
            m.insert(it.key(), it->identity);
        return m;
    }
    std::unique_ptr<PortRegistry> run() {
        return std::make_unique<PortRegistry>([this] { return listed; }, memory());
    }
};

// Plugging an adapter in used to renumber the system ports (the map was worked out afresh from
// the devices there at each open): the on-board port shown as COM1 became COM2.
TEST(PortRegistry, NumbersNeverMoveWhileDevicesComeAndGo) {
    Store store;
    auto reg = store.run();
    reg->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyS1")});
    const QMap<int, QString> first{{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}};
    EXPECT_EQ(reg->PresentPorts(), first);

    reg->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyUSB0"), Dev("/dev/ttyS1")});
    EXPECT_EQ(reg->PresentPorts(),
              (QMap<int, QString>{{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {3, "/dev/ttyUSB0"}}));

    // Gone: it leaves the present ports and opens nothing, but keeps its number, and nobody
    // else gets it while a number nobody holds is free.
    reg->Update({Dev("/dev/ttyS1"), Dev("/dev/ttyUSB0")});
    EXPECT_EQ(reg->PresentPorts(), (QMap<int, QString>{{2, "/dev/ttyS1"}, {3, "/dev/ttyUSB0"}}));
    EXPECT_TRUE(reg->DeviceOf(1).isEmpty());
    reg->Update({Dev("/dev/ttyS1"), Dev("/dev/ttyUSB0"), Dev("/dev/ttyACM0")});
    EXPECT_EQ(reg->PresentPorts().key(QStringLiteral("/dev/ttyACM0")), 4);
    reg->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyS1"), Dev("/dev/ttyUSB0"), Dev("/dev/ttyACM0")});
    EXPECT_EQ(reg->PresentPorts().value(1), QStringLiteral("/dev/ttyS0"));
}

TEST(PortRegistry, FirstRunNumbersUsbAdaptersFirstAndRaisesChangedOnlyOnChange) {
    Store store;
    auto reg = store.run();
    int changes = 0;
    reg->Changed.connect([&changes] { ++changes; });
    reg->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyUSB1"), Dev("/dev/ttyACM0")});
    EXPECT_EQ(reg->PresentPorts(),
              (QMap<int, QString>{{1, "/dev/ttyACM0"}, {2, "/dev/ttyUSB1"}, {3, "/dev/ttyS0"}}));
    EXPECT_EQ(changes, 1);
    reg->Update({Dev("/dev/ttyUSB1"), Dev("/dev/ttyACM0"), Dev("/dev/ttyS0")});
    EXPECT_EQ(changes, 1);
}

// The same adapter comes back under its number in the next run, found by its by-id name even
// when the kernel gives it another node; another adapter does not take a remembered number.
TEST(PortRegistry, RemembersNumbersByIdentityAcrossRuns) {
    Store store;
    const char* ftdi = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0";
    const char* ch340 = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
    {
        auto reg = store.run();
        reg->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyUSB0", ftdi)});
    }
    EXPECT_EQ(store.identities(),
              (QMap<int, QString>{{1, QString::fromLatin1(ftdi)}, {2, "/dev/ttyS0"}}));

    auto next = store.run();
    // Another adapter is there first, as ttyUSB0; the FTDI one comes as ttyUSB1.
    next->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyUSB0", ch340), Dev("/dev/ttyUSB1", ftdi)});
    EXPECT_EQ(next->PresentPorts(),
              (QMap<int, QString>{{1, "/dev/ttyUSB1"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyUSB0"}}));
    EXPECT_EQ(store.identities().value(3), QString::fromLatin1(ch340));
}

TEST(PortRegistry, ListedEntriesWinAndAreListedOnlyWhileTheirDeviceIsThere) {
    Store store;
    store.rememberOld({{2, "/dev/ttyUSB0"}});
    store.listed = {{2, "/tmp/sim/ttyTQM"}, {5, "/dev/ttyUSB3"}};
    auto reg = store.run();
    reg->Update({Dev("/dev/ttyUSB0"), Dev("/dev/ttyUSB3", "/dev/serial/by-id/x")});
    // ttyUSB3 is the listed COM5, not a system port of its own; ttyUSB0 loses its remembered 2.
    EXPECT_EQ(reg->PresentPorts(), (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {5, "/dev/ttyUSB3"}}));
    EXPECT_EQ(reg->DeviceOf(2), QStringLiteral("/tmp/sim/ttyTQM"));
    EXPECT_EQ(store.identities(), (QMap<int, QString>{{1, "/dev/ttyUSB0"}}));

    reg->Update({Dev("/dev/ttyUSB0"), Dev("/tmp/sim/ttyTQM")});
    EXPECT_EQ(reg->PresentPorts(),
              (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/tmp/sim/ttyTQM"}}));

    // An entry added while the tool runs takes its number from the system device there.
    store.listed.insert(1, "/tmp/other");
    reg->Update({Dev("/dev/ttyUSB0"), Dev("/tmp/sim/ttyTQM"), Dev("/tmp/other")});
    EXPECT_EQ(reg->PresentPorts(),
              (QMap<int, QString>{{1, "/tmp/other"}, {2, "/tmp/sim/ttyTQM"}, {3, "/dev/ttyUSB0"}}));
}

TEST(PortRegistry, DamagedMemoryIsIgnoredEntryByEntry) {
    Store store;
    store.rememberOld({{0, "/dev/ttyUSB0"},
                       {101, "/dev/ttyUSB1"},
                       {4, "  "},
                       {7, "/dev/ttyUSB2"},
                       {9, "/dev/ttyUSB2"}});
    auto reg = store.run();
    reg->Update({Dev("/dev/ttyUSB0"), Dev("/dev/ttyUSB1"), Dev("/dev/ttyUSB2")});
    // The same identity twice keeps the lower number; the bad keys give nothing.
    EXPECT_EQ(reg->PresentPorts(),
              (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}, {7, "/dev/ttyUSB2"}}));
}

// Once every number is held, a new device takes the number of the one gone longest, whose entry
// has left the list; a present device is never renumbered.
TEST(PortRegistry, AllNumbersHeldReusesTheLongestGone) {
    Store store;
    auto reg = store.run();
    QList<SerialDevice> all;
    for (int i = 0; i < PortRegistry::kMaxPorts; ++i)
        all << SerialDevice{QStringLiteral("/dev/ttyUSB%1").arg(i), QString(), QString()};
    reg->Update(all);
    ASSERT_EQ(reg->PresentPorts().size(), PortRegistry::kMaxPorts);
    const QMap<int, QString> before = reg->PresentPorts();
    const int first = before.key(QStringLiteral("/dev/ttyUSB7"));
    const int second = before.key(QStringLiteral("/dev/ttyUSB3"));

    all.removeAt(7);
    reg->Update(all);
    all.removeAt(3);
    reg->Update(all);
    all << Dev("/dev/ttyACM0");
    reg->Update(all);
    EXPECT_EQ(reg->PresentPorts().value(first), QStringLiteral("/dev/ttyACM0"));
    all << Dev("/dev/ttyACM1") << Dev("/dev/ttyACM2");
    reg->Update(all);
    EXPECT_EQ(reg->PresentPorts().value(second), QStringLiteral("/dev/ttyACM1"));
    EXPECT_FALSE(reg->PresentPorts().values().contains(QStringLiteral("/dev/ttyACM2")));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() != first && it.key() != second) {
            EXPECT_EQ(reg->PresentPorts().value(it.key()), it.value());
        }
    }
}

// Sixteen adapters seen once held COM1 ... COM16 for good: the seventeenth got COM17, which
// detection never scans. Now an absent device's number in COM1 ... COM16 gives way, the one
// gone longest first, and its memory goes with it.
TEST(PortRegistry, NewAdaptersStayWithinTheScannedNumbersWhileAnAbsentDeviceHoldsOne) {
    Store store;
    QMap<int, QString> older;
    for (int n = 1; n <= PortRegistry::kScannedPorts; ++n)
        older.insert(n, QStringLiteral("/dev/serial/by-id/usb-old-%1").arg(n));
    store.rememberOld(older);
    auto reg = store.run();

    // None of them is there: the memory an older run wrote has no ages, so the lowest goes.
    reg->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-new-A")});
    EXPECT_EQ(reg->PresentPorts(), (QMap<int, QString>{{1, "/dev/ttyUSB0"}}));
    EXPECT_EQ(store.identities().value(1), QStringLiteral("/dev/serial/by-id/usb-new-A"));
    EXPECT_EQ(store.identities().size(), PortRegistry::kScannedPorts);

    // Two old adapters come back and leave again, COM5 first: COM5 has been gone longest of
    // those that were seen, but those never seen in this run go first.
    reg->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-new-A"),
                 Dev("/dev/ttyUSB1", "/dev/serial/by-id/usb-old-5"),
                 Dev("/dev/ttyUSB2", "/dev/serial/by-id/usb-old-9")});
    ASSERT_EQ(reg->PresentPorts().key("/dev/ttyUSB1"), 5);
    ASSERT_EQ(reg->PresentPorts().key("/dev/ttyUSB2"), 9);
    reg->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-new-A"),
                 Dev("/dev/ttyUSB2", "/dev/serial/by-id/usb-old-9")});
    reg->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-new-A")});
    QList<SerialDevice> now{Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-new-A")};
    QList<int> given;
    for (int i = 0; i < PortRegistry::kScannedPorts - 1; ++i) {
        const QString path = QStringLiteral("/dev/ttyACM%1").arg(i);
        now << SerialDevice{path, QStringLiteral("/dev/serial/by-id/usb-new-%1").arg(i), QString()};
        reg->Update(now);
        given << reg->PresentPorts().key(path);
    }
    EXPECT_EQ(given, (QList<int>{2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 5, 9}));
    // Every number of the scan is held by a device that is there: only now COM17.
    now << Dev("/dev/ttyACM99", "/dev/serial/by-id/usb-new-99");
    reg->Update(now);
    EXPECT_EQ(reg->PresentPorts().key("/dev/ttyACM99"), 17);
    // The memory holds the devices that have the numbers, and no one else.
    for (int n = 1; n <= PortRegistry::kScannedPorts + 1; ++n)
        EXPECT_FALSE(store.identities().value(n).contains(QLatin1String("usb-old"))) << n;
    EXPECT_EQ(store.identities().size(), PortRegistry::kScannedPorts + 1);
}

// Who gave way first is remembered from run to run: the next run's new adapter takes the
// number of the device that left first in the last one, not the lowest.
TEST(PortRegistry, TheDeviceGoneLongestGivesWayAlsoInTheNextRun) {
    Store store;
    {
        auto reg = store.run();
        QList<SerialDevice> all;
        for (int i = 0; i < PortRegistry::kScannedPorts; ++i)
            all << SerialDevice{QStringLiteral("/dev/ttyUSB%1").arg(i),
                                QStringLiteral("/dev/serial/by-id/usb-%1").arg(i), QString()};
        reg->Update(all);
        ASSERT_EQ(reg->PresentPorts().size(), PortRegistry::kScannedPorts);
        // They leave from the last to the first: COM16 is the one gone longest.
        while (!all.isEmpty()) {
            all.removeLast();
            reg->Update(all);
        }
    }
    auto next = store.run();
    next->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-new")});
    EXPECT_EQ(next->PresentPorts(), (QMap<int, QString>{{16, "/dev/ttyUSB0"}}));
    next->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-new"),
                  Dev("/dev/ttyUSB1", "/dev/serial/by-id/usb-newer")});
    EXPECT_EQ(next->PresentPorts().key("/dev/ttyUSB1"), 15);
}

// An absent number kept its device's old path: with adapter A gone from ttyUSB0 and adapter B
// given ttyUSB0, COM1 and COM2 both opened B.
TEST(PortRegistry, AnAbsentNumberOpensNothingWhenItsDevicesPathIsReused) {
    Store store;
    auto reg = store.run();
    reg->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-A")});
    ASSERT_EQ(reg->PortMap(), (QMap<int, QString>{{1, "/dev/ttyUSB0"}}));
    reg->Update({});
    reg->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-B")});
    EXPECT_EQ(reg->PortMap(), (QMap<int, QString>{{2, "/dev/ttyUSB0"}}));
    EXPECT_TRUE(reg->DeviceOf(1).isEmpty());
    // A comes back under another node: its number opens it again.
    reg->Update({Dev("/dev/ttyUSB0", "/dev/serial/by-id/usb-B"),
                 Dev("/dev/ttyUSB1", "/dev/serial/by-id/usb-A")});
    EXPECT_EQ(reg->PortMap(), (QMap<int, QString>{{1, "/dev/ttyUSB1"}, {2, "/dev/ttyUSB0"}}));
}

// Two identical adapters without a serial number have one by-id name: one of them used to
// vanish from the list, and the entry of one moved to the other once it was pulled.
TEST(PortRegistry, IdenticalAdaptersAreToldApartByTheirPlace) {
    const char* ch340 = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
    const char* left = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
    const char* right = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
    Store store;
    {
        auto reg = store.run();
        reg->Update({Dev("/dev/ttyUSB0", ch340, left), Dev("/dev/ttyUSB1", ch340, right)});
        EXPECT_EQ(reg->PresentPorts(),
                  (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}}));
        // The left one is pulled: the right one stays COM2, COM1 opens nothing.
        reg->Update({Dev("/dev/ttyUSB1", ch340, right)});
        EXPECT_EQ(reg->PortMap(), (QMap<int, QString>{{2, "/dev/ttyUSB1"}}));
        // Back in its socket under another node: COM1 again.
        reg->Update({Dev("/dev/ttyUSB2", ch340, left), Dev("/dev/ttyUSB1", ch340, right)});
        EXPECT_EQ(reg->PresentPorts(),
                  (QMap<int, QString>{{1, "/dev/ttyUSB2"}, {2, "/dev/ttyUSB1"}}));
    }
    // The next run: the kernel numbers them the other way round; each keeps its socket's number.
    auto next = store.run();
    next->Update({Dev("/dev/ttyUSB0", ch340, right), Dev("/dev/ttyUSB1", ch340, left)});
    EXPECT_EQ(next->PresentPorts(), (QMap<int, QString>{{1, "/dev/ttyUSB1"}, {2, "/dev/ttyUSB0"}}));
}

// An adapter with a name of its own is the same adapter in any socket.
TEST(PortRegistry, AnAdapterWithItsOwnNameKeepsItsNumberInAnotherSocket) {
    const char* ftdi = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0";
    Store store;
    auto reg = store.run();
    reg->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyUSB0", ftdi, "/dev/serial/by-path/usb-0:1")});
    ASSERT_EQ(reg->PresentPorts().key("/dev/ttyUSB0"), 1);
    reg->Update({Dev("/dev/ttyS0")});
    reg->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyUSB0", ftdi, "/dev/serial/by-path/usb-0:2")});
    EXPECT_EQ(reg->PresentPorts(), (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}));
    EXPECT_EQ(store.remembered.value(1).place, QStringLiteral("/dev/serial/by-path/usb-0:2"));
}

}  // namespace
}  // namespace tqm
