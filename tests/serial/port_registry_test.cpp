#include "serial/port_registry.h"

#include <gtest/gtest.h>

#include <QList>
#include <QMap>
#include <QString>

namespace tqm {
namespace {

SerialDevice Dev(const char* path, const char* identity = nullptr) {
    const QString p = QString::fromLatin1(path);
    return SerialDevice{p, identity ? QString::fromLatin1(identity) : p};
}

// The settings store's two sections as the registry sees them.
struct Store {
    QMap<int, QString> listed;      // [Ports]
    QMap<int, QString> remembered;  // [SystemPorts]
    int saves = 0;
    PortRegistry::Memory memory() {
        return PortRegistry::Memory{[this] { return remembered; },
                                    [this](int n, const QString& identity) {
                                        ++saves;
                                        if (identity.isEmpty())
                                            remembered.remove(n);
                                        else
                                            remembered.insert(n, identity);
                                    }};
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

    // Gone: it leaves the present ports but keeps its number, and nobody else gets it.
    reg->Update({Dev("/dev/ttyS1"), Dev("/dev/ttyUSB0")});
    EXPECT_EQ(reg->PresentPorts(), (QMap<int, QString>{{2, "/dev/ttyS1"}, {3, "/dev/ttyUSB0"}}));
    EXPECT_EQ(reg->DeviceOf(1), QStringLiteral("/dev/ttyS0"));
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
    EXPECT_EQ(store.remembered,
              (QMap<int, QString>{{1, QString::fromLatin1(ftdi)}, {2, "/dev/ttyS0"}}));

    auto next = store.run();
    // Another adapter is there first, as ttyUSB0; the FTDI one comes as ttyUSB1.
    next->Update({Dev("/dev/ttyS0"), Dev("/dev/ttyUSB0", ch340), Dev("/dev/ttyUSB1", ftdi)});
    EXPECT_EQ(next->PresentPorts(),
              (QMap<int, QString>{{1, "/dev/ttyUSB1"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyUSB0"}}));
    EXPECT_EQ(store.remembered.value(3), QString::fromLatin1(ch340));
}

TEST(PortRegistry, ListedEntriesWinAndAreListedOnlyWhileTheirDeviceIsThere) {
    Store store;
    store.remembered = {{2, "/dev/ttyUSB0"}};
    store.listed = {{2, "/tmp/sim/ttyTQM"}, {5, "/dev/ttyUSB3"}};
    auto reg = store.run();
    reg->Update({Dev("/dev/ttyUSB0"), Dev("/dev/ttyUSB3", "/dev/serial/by-id/x")});
    // ttyUSB3 is the listed COM5, not a system port of its own; ttyUSB0 loses its remembered 2.
    EXPECT_EQ(reg->PresentPorts(), (QMap<int, QString>{{1, "/dev/ttyUSB0"}, {5, "/dev/ttyUSB3"}}));
    EXPECT_EQ(reg->DeviceOf(2), QStringLiteral("/tmp/sim/ttyTQM"));
    EXPECT_EQ(store.remembered, (QMap<int, QString>{{1, "/dev/ttyUSB0"}}));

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
    store.remembered = {{0, "/dev/ttyUSB0"},
                        {101, "/dev/ttyUSB1"},
                        {4, "  "},
                        {7, "/dev/ttyUSB2"},
                        {9, "/dev/ttyUSB2"}};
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
        all << SerialDevice{QStringLiteral("/dev/ttyUSB%1").arg(i), QString()};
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

}  // namespace
}  // namespace tqm
