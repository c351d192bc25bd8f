#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>
#include <memory>
#include <random>

#include "detect_world.h"
#include "serial/port_registry.h"
#include "settings/port_memory.h"
#include "support/simulated_devices.h"

namespace tqm::testing {
namespace {

const QString kPort = QStringLiteral("ComboPort");

// The main window with its detection over devices that are plugged in and pulled out while it
// runs, numbered by the tool's port registry, which remembers numbers in the settings store.
struct HotplugWorld : VirtualSeams {
    SimulatedPorts lines{sched};
    QMap<int, QString> listed;  // the settings' [Ports]
    // The devices refer to the registry, which must let go of them first: declared before it.
    SimulatedDevices devices{lines, registry};
    PortRegistry registry{[this] { return listed; }, RememberedPortsIn(settings)};
    Platform platform = on(devices, &registry);
    std::unique_ptr<MainWindowLogic> main;
    int portSelectionChanges = 0;

    // The lines report arrivals, as the window's QSerialPort does.
    HotplugWorld() { lines.setNotifying(true); }

    frmMainLogic& load() {
        registry.Follow(devices);
        main = std::make_unique<MainWindowLogic>(platform);
        main->window().Load();
        form().SelectionChanged.connect([this](const QString& name) {
            if (name == kPort)
                ++portSelectionChanges;
        });
        return main->window();
    }
    frmMainLogic& window() { return main->window(); }
    FormState& form() { return main->window().form(); }
    QString monitor() const { return main->window().form().text(QStringLiteral("txtMonitor")); }
    QStringList entries() { return form().items(kPort); }
    QStringList tips() { return form().itemToolTips(kPort); }
    QString selected() { return form().text(kPort); }
    // The device the selected entry's tool tip names.
    QString selectedTip() {
        const int i = form().listIndex(kPort);
        return i >= 0 && i < tips().size() ? tips().at(i) : QString();
    }
    void pick(const QString& entry) { form().UserPicked(kPort, int(entries().indexOf(entry))); }
    void pickBaud(const char* rate) {
        form().UserPicked(QStringLiteral("Combt"),
                          int(form().items(QStringLiteral("Combt")).indexOf(rate)));
    }
    void click(const char* name) { window().Click(QString::fromLatin1(name)); }
    // The list as entry -> tool tip.
    QMap<QString, QString> shown() {
        QMap<QString, QString> m;
        for (int i = 0; i < entries().size(); ++i)
            m.insert(entries().at(i), i < tips().size() ? tips().at(i) : QString());
        return m;
    }
    // What the list must be: every present port, by number.
    QMap<QString, QString> expected() {
        QMap<QString, QString> m;
        const QMap<int, QString>& present = registry.PresentPorts();
        for (auto it = present.cbegin(); it != present.cend(); ++it)
            m.insert(QStringLiteral("COM%1").arg(it.key()), it.value());
        return m;
    }
    bool inNumberOrder() {
        int last = 0;
        for (const QString& e : entries()) {
            const int n = e.mid(3).toInt();
            if (n <= last)
                return false;
            last = n;
        }
        return true;
    }
};

ModuleConfig ModuleAt(std::int32_t baud) {
    ModuleConfig c;
    c.line.baud = baud;
    return c;
}

// The list used to be filled at load only: an adapter plugged in later never showed.
TEST(HotPlug, DevicesThatAppearJoinInNumberOrderWithoutMovingTheSelection) {
    HotplugWorld w;
    w.devices.plugIn("/dev/ttyS0");
    w.devices.plugIn("/dev/ttyS1");
    w.listed = {{5, "/tmp/sim/ttyTQM8LK"}};
    w.settings.SaveSetting("Config", "ComPort", "2");
    w.load();
    ASSERT_EQ(w.entries(), (QStringList{"COM1", "COM2"}));
    ASSERT_EQ(w.selected(), QStringLiteral("COM2"));

    w.devices.plugIn("/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    // The listed entry's device comes into existence (the simulator started).
    w.devices.plugIn("/tmp/sim/ttyTQM8LK");
    w.devices.plugIn("/dev/ttyACM0");
    EXPECT_EQ(w.entries(), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5"}));
    EXPECT_EQ(w.tips(), (QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyACM0",
                                     "/tmp/sim/ttyTQM8LK"}));
    EXPECT_EQ(w.selected(), QStringLiteral("COM2"));
    EXPECT_EQ(w.selectedTip(), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(w.portSelectionChanges, 0);
    // The numbers of system devices are kept in their own section; [Ports] is the user's.
    EXPECT_EQ(w.settings.values.value("SystemPorts/COM3"),
              QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"));
    EXPECT_EQ(w.settings.values.value("SystemPorts/COM1"), QStringLiteral("/dev/ttyS0"));
    EXPECT_FALSE(w.settings.values.contains("SystemPorts/COM5"));
    EXPECT_TRUE(w.dialogs.shown.empty());

    // Gone while not open: the entry leaves; the selection stays on its entry.
    w.devices.pull("/dev/ttyS0");
    EXPECT_EQ(w.entries(), (QStringList{"COM2", "COM3", "COM4", "COM5"}));
    EXPECT_EQ(w.selected(), QStringLiteral("COM2"));
    EXPECT_EQ(w.portSelectionChanges, 0);
    w.devices.pull("/dev/ttyS1");
    EXPECT_EQ(w.form().listIndex(kPort), -1);
    EXPECT_EQ(w.entries(), (QStringList{"COM3", "COM4", "COM5"}));
}

// The next run reads the numbers back from the settings store: the adapter gets its number
// again under another node name, and a new adapter plugged in first does not take it.
TEST(HotPlug, TheNextRunGivesAnAdapterItsNumberAgain) {
    const QString ftdi = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    QMap<QString, QString> store;
    {
        HotplugWorld first;
        first.devices.plugIn("/dev/ttyS0");
        first.load();
        first.devices.plugIn("/dev/ttyUSB0", ftdi);
        ASSERT_EQ(first.shown(),
                  (QMap<QString, QString>{{"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyUSB0"}}));
        store = first.settings.values;
    }
    HotplugWorld next;
    next.settings.values = store;
    next.devices.plugIn("/dev/ttyUSB0", "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0");
    next.devices.plugIn("/dev/ttyUSB1", ftdi);
    next.load();
    next.devices.plugIn("/dev/ttyS0");
    EXPECT_EQ(next.shown(),
              (QMap<QString, QString>{
                  {"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyUSB1"}, {"COM3", "/dev/ttyUSB0"}}));
}

// An entry's number used to be resolved to a device again at every Open, so after an adapter
// was plugged in "COM2" opened another device than its tool tip named.
TEST(HotPlug, AnEntryOpensTheDeviceItsToolTipNamesOrFailsWhenThatDeviceIsGone) {
    HotplugWorld w;
    const int s0 = w.devices.plugIn("/dev/ttyS0");
    w.load();
    ASSERT_EQ(w.shown(), (QMap<QString, QString>{{"COM1", "/dev/ttyS0"}}));
    const int usb = w.devices.plugIn("/dev/ttyUSB0");
    ASSERT_EQ(w.entries(), (QStringList{"COM1", "COM2"}));

    w.pick("COM1");
    w.pickBaud("9600");
    w.click("cmdOpenPort");
    EXPECT_TRUE(w.lines.isOpen(s0));
    EXPECT_FALSE(w.lines.isOpen(usb));
    w.click("cmdClosePort");

    // The device goes; the system's event is still on its way when the technician presses Open.
    w.devices.holdReports(true);
    w.devices.pull("/dev/ttyS0");
    w.click("cmdOpenPort");
    ASSERT_EQ(w.dialogs.texts(),
              QStringList{"串口打开失败!\r\n/dev/ttyS0: No such file or directory"});
    EXPECT_FALSE(w.devices.anyOpen());
    EXPECT_TRUE(w.form().enabled(QStringLiteral("cmdOpenPort")));

    // Another adapter comes meanwhile; it gets a number of its own, and COM1, whose device is
    // gone, opens nothing.
    const int acm = w.devices.plugIn("/dev/ttyACM0");
    w.devices.holdReports(false);
    EXPECT_EQ(w.shown(),
              (QMap<QString, QString>{{"COM2", "/dev/ttyUSB0"}, {"COM3", "/dev/ttyACM0"}}));
    EXPECT_TRUE(w.window().oComm()->DevicePath(1).isEmpty());
    w.pick("COM3");
    w.click("cmdOpenPort");
    EXPECT_TRUE(w.lines.isOpen(acm));
    EXPECT_FALSE(w.lines.isOpen(usb));
}

TEST(HotPlug, AnOpenPortWhoseDeviceGoesIsTheLostPortAndThenLeavesTheList) {
    HotplugWorld w;
    w.load();
    EXPECT_EQ(w.dialogs.texts(), QStringList{"未发现串口!"});
    const int usb = w.devices.plugIn("/dev/ttyUSB0");
    ModuleModel module(ModuleAt(9600));
    w.lines.attach(usb, module);
    ASSERT_EQ(w.entries(), QStringList{"COM1"});
    w.pick("COM1");
    w.pickBaud("9600");
    w.click("cmdOpenPort");
    ASSERT_TRUE(w.lines.isOpen(usb));

    w.devices.pull("/dev/ttyUSB0");
    // Still open until the poll finds the loss: the entry stays meanwhile.
    EXPECT_EQ(w.entries(), QStringList{"COM1"});
    w.sched.advance(100);
    EXPECT_EQ(w.dialogs.texts(), (QStringList{"未发现串口!", "串口已断开!"}));
    EXPECT_TRUE(w.entries().isEmpty());
    EXPECT_FALSE(w.devices.anyOpen());
    EXPECT_TRUE(w.form().enabled(QStringLiteral("cmdOpenPort")));

    // Back again: the same number, and it works.
    const int again = w.devices.plugIn("/dev/ttyUSB0");
    w.lines.attach(again, module);
    ASSERT_EQ(w.entries(), QStringList{"COM1"});
    w.pick("COM1");
    w.click("cmdOpenPort");
    EXPECT_TRUE(w.lines.isOpen(again));
}

// The scan walked the numbering of the moment, which put a newly plugged adapter first: its
// answer selected an entry that named another device.
TEST(HotPlug, TheScanUsesTheNumbersOfThePortList) {
    HotplugWorld w;
    w.devices.plugIn("/dev/ttyS0");
    w.load();
    const int usb = w.devices.plugIn("/dev/ttyUSB0");
    ModuleModel module(ModuleAt(9600));
    w.lines.attach(usb, module);
    ASSERT_EQ(w.shown(),
              (QMap<QString, QString>{{"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyUSB0"}}));

    w.click("Command1");
    ASSERT_TRUE(w.sched.advanceUntil([&w] { return w.monitor().endsWith("检测完成!\r\n"); },
                                     10 * 60 * 1000));
    EXPECT_TRUE(w.monitor().contains("完成检测: COM-2, 波特率 = 9600, 通讯正常"));
    EXPECT_FALSE(w.monitor().contains("完成检测: COM-1, 波特率 = 9600, 通讯正常"));
    EXPECT_EQ(w.selected(), QStringLiteral("COM2"));
    EXPECT_EQ(w.selectedTip(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_FALSE(w.devices.anyOpen());
}

// Adapter A left ttyUSB0 and adapter B got it: COM1 still named ttyUSB0, so the scan probed B
// under COM1 as well as under COM2 and reported "COM-1 ... 通讯正常" for a number the list did
// not show.
TEST(HotPlug, TheScanNeverReachesADeviceThroughTheNumberOfOneThatIsGone) {
    HotplugWorld w;
    w.devices.plugIn("/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    w.load();
    ASSERT_EQ(w.shown(), (QMap<QString, QString>{{"COM1", "/dev/ttyUSB0"}}));
    w.devices.pull("/dev/ttyUSB0");
    const int b =
        w.devices.plugIn("/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_B2-if00-port0");
    ModuleModel module(ModuleAt(9600));
    w.lines.attach(b, module);
    ASSERT_EQ(w.shown(), (QMap<QString, QString>{{"COM2", "/dev/ttyUSB0"}}));

    w.click("Command1");
    ASSERT_TRUE(w.sched.advanceUntil([&w] { return w.monitor().endsWith("检测完成!\r\n"); },
                                     10 * 60 * 1000));
    const QString m = w.monitor();
    // COM1 opens nothing: one try, which fails, and no probe of it reaches B.
    EXPECT_EQ(m.count(QStringLiteral("开始检测: COM-1,")), 1);
    EXPECT_TRUE(m.contains(QStringLiteral("完成检测: COM-1, 波特率 = 300, 通讯超时")));
    EXPECT_FALSE(m.contains(QStringLiteral("完成检测: COM-1, 波特率 = 9600, 通讯正常")));
    EXPECT_TRUE(m.contains(QStringLiteral("完成检测: COM-2, 波特率 = 9600, 通讯正常")));
    EXPECT_EQ(w.selected(), QStringLiteral("COM2"));
    EXPECT_FALSE(w.devices.anyOpen());
}

// What an older run wrote (only "COMn" keys) still loads: its adapter comes back under its
// number, and a new adapter takes a number in COM1 ... COM16 from a device long gone instead
// of COM17; what is remembered of it now has its place and age beside it.
TEST(HotPlug, AnOlderRunsMemoryStillLoadsAndGivesWayToANewAdapter) {
    HotplugWorld w;
    for (int n = 1; n <= PortRegistry::kScannedPorts; ++n)
        w.settings.SaveSetting("SystemPorts", QStringLiteral("COM%1").arg(n),
                               QStringLiteral("/dev/serial/by-id/usb-old-%1").arg(n));
    w.devices.plugIn("/dev/ttyUSB0", "/dev/serial/by-id/usb-old-7");
    w.load();
    const QString place = QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0");
    w.devices.plugIn("/dev/ttyUSB1", "/dev/serial/by-id/usb-new", place);
    EXPECT_EQ(w.shown(),
              (QMap<QString, QString>{{"COM1", "/dev/ttyUSB1"}, {"COM7", "/dev/ttyUSB0"}}));
    const auto& v = w.settings.values;
    EXPECT_EQ(v.value("SystemPorts/COM1"), QStringLiteral("/dev/serial/by-id/usb-new"));
    EXPECT_EQ(v.value("SystemPorts/COM1.place"), place);
    EXPECT_GT(v.value("SystemPorts/COM1.seen").toULongLong(),
              v.value("SystemPorts/COM2.seen", QStringLiteral("0")).toULongLong());
    EXPECT_EQ(v.value("SystemPorts/COM7"), QStringLiteral("/dev/serial/by-id/usb-old-7"));
    EXPECT_FALSE(v.contains("SystemPorts/COM17"));
}

// A storm: a thousand devices appear and vanish at random instants, the port list checked
// after every event, while the technician's chosen port stays.
TEST(HotPlug, AStormOfAThousandDevicesLeavesTheListRightAndTheSelectionKept) {
    HotplugWorld w;
    w.devices.plugIn("/dev/ttyS0");
    w.listed = {{40, "/tmp/sim/ttyTQM8LK"}};
    w.devices.plugIn("/tmp/sim/ttyTQM8LK");
    w.load();
    w.pick("COM40");
    w.pickBaud("9600");
    ASSERT_EQ(w.selected(), QStringLiteral("COM40"));
    w.portSelectionChanges = 0;

    std::mt19937 rng(11);
    QStringList present;
    QMap<QString, int> numberWhilePresent;
    int checks = 0;
    const auto check = [&] {
        ++checks;
        ASSERT_EQ(w.shown(), w.expected());
        ASSERT_TRUE(w.inNumberOrder());
        ASSERT_EQ(w.selected(), QStringLiteral("COM40"));
        ASSERT_EQ(w.selectedTip(), QStringLiteral("/tmp/sim/ttyTQM8LK"));
        // A device that stays keeps its number.
        for (const QString& d : std::as_const(present))
            ASSERT_EQ(w.registry.PresentPorts().key(d), numberWhilePresent.value(d))
                << d.toStdString();
    };
    for (int i = 0; i < 1000; ++i) {
        const QString path = QStringLiteral("/dev/ttyUSB%1").arg(i);
        const QString id = QStringLiteral("/dev/serial/by-id/usb-storm-%1").arg(i % 300);
        w.sched.advance(std::uniform_int_distribution<int>(0, 40)(rng));
        // Half of the devices present leave at random instants meanwhile.
        while (present.size() > 30 || (!present.isEmpty() && rng() % 2 == 0)) {
            const QString gone = present.takeAt(int(rng() % present.size()));
            numberWhilePresent.remove(gone);
            w.devices.pull(gone);
            check();
        }
        // Now and then the system's event is late.
        w.devices.holdReports(rng() % 5 == 0);
        w.devices.plugIn(path, id);
        w.devices.holdReports(false);
        present << path;
        numberWhilePresent.insert(path, w.registry.PresentPorts().key(path));
        ASSERT_GT(numberWhilePresent.value(path), 0);
        check();
        if (HasFailure())
            return;
        // Every so often the chosen port is opened, the storm goes on, and it is closed.
        if (i % 100 == 50) {
            w.click("cmdOpenPort");
            ASSERT_TRUE(w.lines.isOpen(w.devices.lineOf("/tmp/sim/ttyTQM8LK")));
            ASSERT_EQ(w.form().enabled(kPort), false);
        } else if (i % 100 == 99) {
            w.click("cmdClosePort");
            ASSERT_FALSE(w.devices.anyOpen());
        }
    }
    while (!present.isEmpty()) {
        w.devices.pull(present.takeLast());
        check();
    }
    EXPECT_EQ(w.entries(), (QStringList{"COM1", "COM40"}));
    EXPECT_EQ(w.portSelectionChanges, 0);
    EXPECT_FALSE(w.devices.anyOpen());
    EXPECT_TRUE(w.dialogs.shown.empty());
    EXPECT_GE(checks, 2000);
}

}  // namespace
}  // namespace tqm::testing
