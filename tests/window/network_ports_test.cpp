/*
 * Turns a form of host, port and name into a numbered COM entry in the settings and checks how the
 * window lists, opens and loses such a line. The first tests call NetworkPorts directly on a
 * settings store and simulated ports, covering validation, duplicates, numbering and removal. The
 * next ones go through the window and read the ComboPort list, with a port open and without. The
 * last two let the connection drop during a read and follow the window as it either reopens the
 * line or closes it. Entries live under two settings sections, Ports for the device and PortNames
 * for the name, which must be written and removed together.
 */
#include <gtest/gtest.h>

#include "serial/baud_table.h"
#include "serial/network_line.h"
#include "sim/model/module_model.h"
#include "support/virtual_seams.h"
#include "window/network_ports.h"
#include "window/port_panel.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

using Kind = NetworkAddress::Kind;

// One row of the table below. The inner braces fill the form in the order kind, host, port, name.
struct FormCase {
    const char* what = "";
    NetworkPortForm form;
    const char* why = "";  // empty: accepted
    // Device string expected in the settings; left empty for a refused form, where it is not
    // looked at.
    const char* device = "";
};

// Each refusal says what is wrong in the window's words; an accepted form is kept as the device
// tqm8lk-cli opens.
TEST(NetworkPorts, AFormIsCheckedAndKeptAsTheDeviceTheCommandLineOpens) {
    // The rows sit on the limits: a name of 41 characters is refused where 40 are allowed, and
    // ports 0 and 65536 are refused while 1 and 65535 pass. Accepted rows also show that blanks
    // around a field are trimmed and that an IPv6 address is stored in one pair of brackets,
    // whether typed with them or not.
    const FormCase cases[] = {
        {"no name", {Kind::RawTcp, "10.0.0.5", "4001", "  "}, "请输入名称!", ""},
        {"name too long",
         {Kind::RawTcp, "10.0.0.5", "4001", QString(41, QLatin1Char('x'))},
         "名称过长 (最多 40 个字符)!",
         ""},
        {"no host", {Kind::RawTcp, " ", "4001", "a"}, "请输入主机名或 IP 地址!", ""},
        {"address out of range",
         {Kind::RawTcp, "10.0.0.300", "4001", "a"},
         "主机名或 IP 地址无效: 10.0.0.300",
         ""},
        {"underscore",
         {Kind::RawTcp, "gate_way", "4001", "a"},
         "主机名或 IP 地址无效: gate_way",
         ""},
        {"space", {Kind::RawTcp, "gate way", "4001", "a"}, "主机名或 IP 地址无效: gate way", ""},
        {"hyphen at a label's end",
         {Kind::RawTcp, "gw-.plant", "4001", "a"},
         "主机名或 IP 地址无效: gw-.plant",
         ""},
        {"bad IPv6",
         {Kind::RawTcp, "fe80::1::2", "4001", "a"},
         "主机名或 IP 地址无效: fe80::1::2",
         ""},
        {"port 0", {Kind::RawTcp, "10.0.0.5", "0", "a"}, "端口号须在 1 到 65535 之间!", ""},
        {"port 65536", {Kind::RawTcp, "10.0.0.5", "65536", "a"}, "端口号须在 1 到 65535 之间!", ""},
        {"port text", {Kind::RawTcp, "10.0.0.5", "40a1", "a"}, "端口号须在 1 到 65535 之间!", ""},
        {"no port", {Kind::RawTcp, "10.0.0.5", "", "a"}, "端口号须在 1 到 65535 之间!", ""},
        {"raw server",
         {Kind::RawTcp, " 10.0.0.5 ", " 4001 ", " 一号线 "},
         "",
         "tcp://10.0.0.5:4001"},
        {"gateway by name",
         {Kind::ModbusTcp, "gw-3.plant.example", "502", "gateway"},
         "",
         "mbtcp://gw-3.plant.example:502"},
        {"IPv6", {Kind::RawTcp, "::1", "65535", "v6"}, "", "tcp://[::1]:65535"},
        {"IPv6 in brackets", {Kind::ModbusTcp, "[fe80::1]", "1", "v6b"}, "", "mbtcp://[fe80::1]:1"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each row keeps the store empty, so every accepted form gets COM17 and no
        // row can collide with an earlier one.
        WindowWorld w;
        NetworkPorts ports(w.settings, w.ports);
        QString why;
        const auto added = ports.Add(c.form, why);
        // Also checked for accepted forms, where the reason must stay empty.
        EXPECT_EQ(why, QString::fromUtf8(c.why));
        ASSERT_EQ(added.has_value(), *c.why == '\0');
        if (!added) {
            // A refusal must leave no trace: neither a device nor a name without its device.
            EXPECT_TRUE(w.settings.values.isEmpty());
            continue;
        }
        EXPECT_EQ(added->device, QString::fromUtf8(c.device));
        EXPECT_EQ(w.settings.GetSetting("Ports", "COM17", {}), QString::fromUtf8(c.device));
        EXPECT_EQ(w.settings.GetSetting("PortNames", "COM17", {}), c.form.name.trimmed());
        // The stored device is what every command's port opens.
        QString parseWhy;
        // Reads the stored text back, so that writing and parsing a device cannot drift apart
        // unnoticed.
        const auto parsed = ParseNetworkDevice(added->device, parseWhy);
        ASSERT_TRUE(parsed) << parseWhy.toStdString();
        EXPECT_EQ(parsed->kind, c.form.kind);
        EXPECT_EQ(parsed->port, c.form.port.trimmed().toUShort());
    }
}

TEST(NetworkPorts, ANameOrALineListedAlreadyIsRefused) {
    WindowWorld w;
    NetworkPorts ports(w.settings, w.ports);
    QString why;
    ASSERT_TRUE(ports.Add({Kind::RawTcp, "10.0.0.5", "4001", "Line A"}, why));
    // Names are compared without regard to case, and the refusal quotes the entry in its stored
    // spelling. Host and port differ here, so only the name can be the cause.
    EXPECT_FALSE(ports.Add({Kind::ModbusTcp, "10.0.0.6", "502", "line a"}, why));
    EXPECT_EQ(why, "名称已存在: Line A (COM17)");
    // Now the name is new and the device is the duplicate; kind, host and port together make it
    // the same line.
    EXPECT_FALSE(ports.Add({Kind::RawTcp, "10.0.0.5", "4001", "Line B"}, why));
    EXPECT_EQ(why, "tcp://10.0.0.5:4001 已添加为 COM17");
    // The same server as a Modbus TCP gateway is another line.
    ASSERT_TRUE(ports.Add({Kind::ModbusTcp, "10.0.0.5", "4001", "Line B"}, why));
    // Four attempts, two entries: the refused ones added nothing.
    EXPECT_EQ(ports.Entries().size(), 2);
}

// A new network line never takes a number a device or an entry holds, nor one the detection
// scan tries (where the system's adapters are kept).
TEST(NetworkPorts, ANewLineTakesTheFirstFreeNumberFrom17) {
    // COM17 is held by a port, COM18 by a serial entry and COM20 by a network entry. The first
    // line therefore gets 19, and the second skips 20 and gets 21.
    WindowWorld w;
    w.ports.addPort(3);
    w.ports.addPort(17);
    w.settings.SaveSetting("Ports", "COM18", "/dev/ttyUSB7");
    w.settings.SaveSetting("Ports", "COM20", "tcp://10.0.0.1:1");
    NetworkPorts ports(w.settings, w.ports);
    int changes = 0;
    ports.Changed.connect([&changes] { ++changes; });
    QString why;
    const auto a = ports.Add({Kind::RawTcp, "10.0.0.5", "4001", "a"}, why);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->number, 19);
    const auto b = ports.Add({Kind::RawTcp, "10.0.0.5", "4002", "b"}, why);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->number, 21);
    EXPECT_EQ(changes, 2);

    // Only a network entry is removed, its name with it.
    EXPECT_FALSE(ports.Remove(18));
    EXPECT_FALSE(ports.Remove(3));
    EXPECT_EQ(w.settings.GetSetting("Ports", "COM18", {}), "/dev/ttyUSB7");
    EXPECT_TRUE(ports.Remove(19));
    // Two additions and one removal make 3, so the refused removals just before did not signal a
    // change.
    EXPECT_EQ(changes, 3);
    // The default "none" comes back only if the key is gone; an empty value left behind would fail
    // here.
    EXPECT_EQ(w.settings.GetSetting("Ports", "COM19", "none"), "none");
    EXPECT_EQ(w.settings.GetSetting("PortNames", "COM19", "none"), "none");
    QList<int> numbers;
    for (const NetworkPortEntry& e : ports.Entries())
        numbers << e.number;
    // COM18 is missing although it is in the same settings section, because entries for serial
    // devices are not network lines.
    EXPECT_EQ(numbers, (QList<int>{20, 21}));
}

TEST(NetworkPorts, NoFreeNumberIsSaid) {
    WindowWorld w;
    // Both limits are included, so all 84 numbers from 17 to 100 are taken. Serial entries
    // suffice, as any entry blocks its number.
    for (int n = NetworkPorts::kFirstNumber; n <= NetworkPorts::kLastNumber; ++n)
        w.settings.SaveSetting("Ports", QStringLiteral("COM%1").arg(n), "/dev/ttyX");
    NetworkPorts ports(w.settings, w.ports);
    QString why;
    EXPECT_FALSE(ports.Add({Kind::RawTcp, "10.0.0.5", "4001", "a"}, why));
    EXPECT_EQ(why, "没有空闲的端口号 (COM17 … COM100 均已使用)!");
}

// The port list shows a line at once, named in its tool tip, and selects it while it may.
TEST(NetworkPortList, AnAddedLineIsListedAtOnceAndARemovedOneLeaves) {
    WindowWorld w;
    w.ports.addPort(3);
    w.load();
    QString why;
    const auto added =
        w.window->AddNetworkPort({Kind::ModbusTcp, "10.0.0.9", "502", "车间网关"}, why);
    ASSERT_TRUE(added) << why.toStdString();
    EXPECT_EQ(w.form().items("ComboPort"), (QStringList{"COM3", "COM17"}));
    // A serial port's tip is its device alone, a network line's is its name and then the device.
    EXPECT_EQ(w.form().itemToolTips("ComboPort"),
              (QStringList{"/dev/ttySIM3", "车间网关: mbtcp://10.0.0.9:502"}));
    // No port is open, so the new line becomes the selection; the next test shows the opposite
    // case.
    EXPECT_EQ(w.form().text("ComboPort"), "COM17");

    // A second window on the same settings lists it from the start.
    WindowWorld again;
    again.ports.addPort(3);
    // Copies the values, so the removal further down does not reach this second window.
    again.settings.values = w.settings.values;
    again.load();
    EXPECT_EQ(again.form().items("ComboPort"), (QStringList{"COM3", "COM17"}));

    EXPECT_TRUE(w.window->RemoveNetworkPort(17, why));
    EXPECT_EQ(w.form().items("ComboPort"), (QStringList{"COM3"}));
    // A refused removal gives its reason and leaves the list as it was.
    EXPECT_FALSE(w.window->RemoveNetworkPort(3, why));
    EXPECT_EQ(why, "COM3 不是网络端口!");
    EXPECT_EQ(w.form().items("ComboPort"), (QStringList{"COM3"}));
}

TEST(NetworkPortList, WhileAPortIsOpenTheSelectionStaysAndTheOpenLineStays) {
    WindowWorld w;
    w.ports.addPort(3);
    w.load();
    w.form().setListIndex("ComboPort", 0);
    w.form().setListIndex("Combt", 5);
    w.window->Click("cmdOpenPort");
    // The open port is the condition under test: without it the added line would take over the
    // selection.
    ASSERT_TRUE(w.ports.isOpen(3));
    QString why;
    ASSERT_TRUE(w.window->AddNetworkPort({Kind::RawTcp, "10.0.0.5", "4001", "a"}, why));
    EXPECT_EQ(w.form().items("ComboPort"), (QStringList{"COM3", "COM17"}));
    EXPECT_EQ(w.form().text("ComboPort"), "COM3");
    // The box stays locked after the list was filled again, so the choice still matches the open
    // port.
    EXPECT_FALSE(w.form().enabled("ComboPort"));
    EXPECT_TRUE(w.ports.isOpen(3));
}

TEST(NetworkPortList, NoSerialPortStillListsTheNetworkLines) {
    WindowWorld w;
    // Written before load(), as the list is first filled there. The entry keeps its stored number
    // 40 although lower ones are free.
    w.settings.SaveSetting("Ports", "COM40", "tcp://10.0.0.5:4001");
    w.settings.SaveSetting("PortNames", "COM40", "server");
    w.load();
    EXPECT_EQ(w.form().items("ComboPort"), (QStringList{"COM40"}));
    EXPECT_EQ(w.form().itemToolTips("ComboPort"), (QStringList{"server: tcp://10.0.0.5:4001"}));
}

// Simulated ports where a network line's connection can end while the line stays reachable, as
// a gateway's that resets its clients: the next read reports the port lost, once.
class DroppingPorts : public SimulatedPorts {
  public:
    using SimulatedPorts::SimulatedPorts;
    // `reachable`: the server takes a new connection (else it has gone).
    void dropAtNextRead(int port, bool reachable) {
        // Only arms the drop; nothing happens until the window reads this port.
        drop_ = port;
        reachable_ = reachable;
    }
    int sio_read(int port, char* buf, int len) override {
        if (port == drop_) {
            // Disarmed before returning, so a reopened line reads normally again instead of being
            // lost at every read.
            drop_ = 0;
            // Taking the port away makes the window's attempt to reopen fail; otherwise the port
            // is still there and can be opened again.
            if (!reachable_)
                unplug(port);
            return SIO_PORTLOST;
        }
        return SimulatedPorts::sio_read(port, buf, len);
    }
    QString sio_lastError(int port) const override {
        // Port 17 gives this fixed text at any time, which lets the tests compare the reason word
        // for word.
        return port == 17 ? QStringLiteral("tcp://10.0.0.5:4001: the server closed the connection")
                          : SimulatedPorts::sio_lastError(port);
    }

  private:
    // 0 means that no drop is armed.
    int drop_ = 0;
    bool reachable_ = true;
};

// A window on COM17 with a module behind it, opened by the constructor. Member order matters: the
// ports come before the platform built on them, and `main` is declared after both and the module,
// so it is destroyed before them.
struct DroppingDesk : VirtualSeams {
    DroppingPorts ports{sched};
    Platform platform = on(ports);
    // Must match the rate picked in the constructor; the reconnection test compares the reopened
    // port with it.
    ModuleModel module{[] {
        ModuleConfig c;
        c.line.baud = 19200;
        return c;
    }()};
    std::unique_ptr<MainWindowLogic> main;
    int closed = 0;

    DroppingDesk() {
        ports.setNotifying(true);
        ports.addPort(17, QStringLiteral("tcp://10.0.0.5:4001"));
        ports.attach(17, module);
        main = std::make_unique<MainWindowLogic>(platform);
        w().Load();
        // Connected after Load, so `closed` counts only what happens to the port opened below.
        w().PortClosed.connect([this] { ++closed; });
        w().form().setListIndex("ComboPort", 0);
        // Finds the row by its text, so the test does not depend on the order of the rates.
        w().form().setListIndex("Combt",
                                static_cast<int>(w().form().items("Combt").indexOf("19200")));
        w().form().UserTyped("Slaveaddr", "1");
        // The constructor does not check that the open succeeded; each test does so first with
        // isOpen(17).
        w().Click("cmdOpenPort");
    }
    // Unloads while the ports, the module and the `closed` counter that the signal's handler
    // writes to still exist.
    ~DroppingDesk() { w().Unload(); }
    frmMainLogic& w() { return main->window(); }
    QString monitor() { return w().form().text("txtMonitor"); }
    // Reads the temperature: whether its box shows a value after a second.
    bool readTemperature() {
        // Text that is no number replaces any earlier temperature, so the conversion below
        // succeeds only if this read filled the box anew.
        w().form().setText("CH1", "x");
        w().Click("Command8");
        sched.advance(1000);
        bool ok = false;
        w().form().text("CH1").toDouble(&ok);
        return ok;
    }
};

// The connection is made again at once with the settings the port was opened with; the panel
// stays open, nothing is reported as closed, and the next read is answered.
TEST(NetworkPortList, ADroppedConnectionIsMadeAgainAtOnceWithTheSameSettings) {
    DroppingDesk d;
    ASSERT_TRUE(d.ports.isOpen(17));
    ASSERT_TRUE(d.readTemperature()) << d.monitor().toStdString();
    // Taken after a read that worked, so the count below measures only the reconnection.
    const int opens = d.ports.openCount(17);

    d.ports.dropAtNextRead(17, true);
    d.w().Click("Command8");
    d.sched.advance(1000);
    EXPECT_TRUE(d.monitor().contains(
        "COM17 连接断开: tcp://10.0.0.5:4001: the server closed the connection\r\n"
        "COM17 已重新连接\r\n"))
        << d.monitor().toStdString();
    // Exactly one more open: neither a second attempt nor a line kept without opening it again.
    EXPECT_EQ(d.ports.openCount(17), opens + 1);
    EXPECT_TRUE(d.ports.isOpen(17));
    EXPECT_EQ(d.ports.baudCode(17), GetBaudCode(19200));
    EXPECT_TRUE(d.w().form().enabled("cmdClosePort"));
    EXPECT_EQ(d.closed, 0);
    EXPECT_TRUE(d.dialogs.shown.empty());
    // The drop is spent by now, so this read shows that the new connection carries data and is not
    // merely marked open.
    EXPECT_TRUE(d.readTemperature()) << d.monitor().toStdString();
}

// A line that cannot be reached again is closed as a lost port, said with both reasons.
TEST(NetworkPortList, ALineThatCannotBeReachedAgainIsClosedWithTheReason) {
    DroppingDesk d;
    ASSERT_TRUE(d.ports.isOpen(17));
    // With `false` the port is unplugged in the same read that reports it lost, so reopening has
    // nothing to find.
    d.ports.dropAtNextRead(17, false);
    d.w().Click("Command8");
    d.sched.advance(1000);
    ASSERT_EQ(d.dialogs.shown.size(), 1u);
    // Only the beginning is compared; what follows the first reason in the message is left open.
    EXPECT_TRUE(d.dialogs.shown[0].text.startsWith(
        "网络连接断开, 重新连接失败!\r\ntcp://10.0.0.5:4001: the server closed the connection"))
        << d.dialogs.shown[0].text.toStdString();
    EXPECT_FALSE(d.monitor().contains("已重新连接"));
    EXPECT_FALSE(d.ports.isOpen(17));
    EXPECT_TRUE(d.w().form().enabled("cmdOpenPort"));
    // Closed once, and the open button is enabled again, so the user can try anew.
    EXPECT_EQ(d.closed, 1);
}

}  // namespace
}  // namespace tqm::testing
