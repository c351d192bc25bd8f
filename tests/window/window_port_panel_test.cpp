#include <gtest/gtest.h>

#include "window/port_panel.h"
#include "window/request_cycle.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

using Icon = Dialogs::Icon;

// Enabled flags of the port panel, in the order of the table below.
struct Panel {
    bool portList, open, close, baud, stop, parity, detect;
    bool operator==(const Panel& o) const {
        return portList == o.portList && open == o.open && close == o.close && baud == o.baud &&
               stop == o.stop && parity == o.parity && detect == o.detect;
    }
};
std::ostream& operator<<(std::ostream& os, const Panel& p) {
    return os << "{list " << p.portList << ", open " << p.open << ", close " << p.close << ", baud "
              << p.baud << ", stop " << p.stop << ", parity " << p.parity << ", detect " << p.detect
              << "}";
}
Panel PanelOf(const FormState& f) {
    return {f.enabled("ComboPort"), f.enabled("cmdOpenPort"), f.enabled("cmdClosePort"),
            f.enabled("Combt"),     f.enabled("StopBit"),     f.enabled("Parity"),
            f.enabled("Command1")};
}
const Panel kClosed{true, true, false, true, true, true, true};
const Panel kOpen{false, false, true, false, false, false, false};

TEST(PortPanel, NoPortAtLoadWarnsAndOpenDoesNothing) {
    WindowWorld w;
    w.load();
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].icon, Icon::Information);
    EXPECT_EQ(w.dialogs.shown[0].text, "未发现串口!");
    EXPECT_EQ(w.dialogs.shown[0].title, "警告");
    EXPECT_EQ(w.form().listCount("ComboPort"), 0);
    EXPECT_EQ(PanelOf(w.form()), kClosed);

    w.window->Click("cmdOpenPort");
    EXPECT_FALSE(w.window->oComm()->PortOpen());
    EXPECT_EQ(w.dialogs.shown.size(), 1u);
    // Nothing was opened, so nothing is remembered either.
    EXPECT_FALSE(w.settings.values.contains("Config/ComPort"));
}

// A USB adapter's latency timer stands in its entry's tool tip, as the platform reads it.
TEST(PortPanel, AUsbAdaptersLatencyTimerIsInItsToolTip) {
    WindowWorld w;
    w.ports.addPort(1, QStringLiteral("/dev/ttyUSB0"));
    w.ports.addPort(2, QStringLiteral("/dev/ttyS0"));
    w.platform.adapterLatencyMs = [](const QString& device) -> std::optional<int> {
        if (device == QLatin1String("/dev/ttyUSB0"))
            return 16;
        return std::nullopt;
    };
    w.load();
    EXPECT_EQ(w.form().itemToolTips("ComboPort"),
              (QStringList{"/dev/ttyUSB0 (USB 延迟定时器 16 ms)", "/dev/ttyS0"}));
}

TEST(PortPanel, FirstRunListsOpenablePortsInOrderWithTheirDevices) {
    WindowWorld w;
    w.ports.addPort(100);
    w.ports.addPort(3);
    w.ports.addPort(12);
    w.ports.addPort(5);
    w.ports.setState(5, SimulatedPorts::State::Busy);  // held by another program: not listed
    w.load();
    EXPECT_TRUE(w.dialogs.shown.empty());
    EXPECT_EQ(w.form().items("ComboPort"), (QStringList{"COM3", "COM12", "COM100"}));
    EXPECT_EQ(w.form().itemToolTips("ComboPort"),
              (QStringList{"/dev/ttySIM3", "/dev/ttySIM12", "/dev/ttySIM100"}));
    // The scan leaves every port closed.
    EXPECT_FALSE(w.ports.isOpen(3) || w.ports.isOpen(12) || w.ports.isOpen(100));
    // First run: no port chosen, the slowest rate, one stop bit, no parity.
    EXPECT_EQ(w.form().listIndex("ComboPort"), -1);
    EXPECT_EQ(w.form().text("Combt"), "300");
    EXPECT_EQ(w.form().text("StopBit"), "1");
    EXPECT_EQ(w.form().text("Parity"), "None");
    EXPECT_TRUE(w.window->requests().AllowMonitor);
}

// A port that is there but cannot be used is named with the back-end's reason: in the warning
// when no port is left, in the monitor beside a list that has others.
TEST(PortPanel, APortThatCannotBeUsedIsNamedWithItsReason) {
    {
        WindowWorld w;
        w.ports.addPort(5);
        w.ports.setState(5, SimulatedPorts::State::NoAccess);
        w.load();
        ASSERT_EQ(w.dialogs.shown.size(), 1u);
        EXPECT_EQ(w.dialogs.shown[0].text,
                  "未发现串口!\r\n无法使用 COM5 (/dev/ttySIM5): Permission denied");
    }
    WindowWorld w;
    w.ports.addPort(3);
    w.ports.addPort(7);
    w.ports.setState(7, SimulatedPorts::State::Busy);
    w.load();
    EXPECT_TRUE(w.dialogs.shown.empty());
    EXPECT_EQ(w.form().items("ComboPort"), QStringList{"COM3"});
    EXPECT_TRUE(w.monitor().contains("无法使用 COM7 (/dev/ttySIM7): Device or resource busy"))
        << w.monitor().toStdString();
}

TEST(PortPanel, StoredSelectionsAreRestoredOnlyWhenTheyFit) {
    struct Case {
        const char* comPort;  // nullptr: not stored
        const char* baudrate;
        int expectPort;  // 0-based entry, -1 none
        int expectBaud;
    } cases[] = {
        {"2", "5", 1, 5},
        {"1", "11", 0, 11},
        {"3", "0", 2, 0},
        {"4", "12", -1, -1},  // one past the end of either list
        {"0", "-1", -1, -1},
        {"-2", "-5", -1, -1},
        {"abc", "abc", -1, -1},
        {"1.5", "2.0", -1, -1},
        {"", "", -1, -1},
        {"99999999999999", "99999999999999", -1, -1},
        {"2147483648", "-2147483649", -1, -1},
        {" 2 ", "+7", 1, 7},
        {"0x2", "1e1", -1, -1},
        {nullptr, nullptr, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.comPort ? c.comPort : "(none)") + " / " +
                     (c.baudrate ? c.baudrate : "(none)"));
        WindowWorld w;
        w.ports.addPort(1);
        w.ports.addPort(2);
        w.ports.addPort(7);
        if (c.comPort)
            w.settings.values["Config/ComPort"] = c.comPort;
        if (c.baudrate)
            w.settings.values["Config/Baudrate"] = c.baudrate;
        w.load();
        EXPECT_EQ(w.form().listIndex("ComboPort"), c.expectPort);
        EXPECT_EQ(w.form().listIndex("Combt"), c.expectBaud);
        EXPECT_EQ(PanelOf(w.form()), kClosed);
        EXPECT_TRUE(w.dialogs.shown.empty());
    }
}

TEST(PortPanel, SettingsRoundTripThroughOpen) {
    WindowWorld w;
    w.ports.addPort(4);
    w.ports.addPort(9);
    w.load();
    w.form().UserPicked("ComboPort", 1);
    w.form().UserPicked("Combt", 10);  // 57600
    w.window->Click("cmdOpenPort");
    EXPECT_EQ(w.settings.values.value("Config/ComPort"), "2");
    EXPECT_EQ(w.settings.values.value("Config/Baudrate"), "10");
    w.window->Unload();

    w.load();  // next start, same store
    EXPECT_EQ(w.form().text("ComboPort"), "COM9");
    EXPECT_EQ(w.form().text("Combt"), "57600");
}

TEST(PortPanel, OpenUsesTheChosenLineSettings) {
    struct Case {
        const char* port;
        const char* baud;
        int stop, parity;
        int portNo, baudCode, mode;
    } cases[] = {
        {"COM12", "9600", 0, 0, 12, 12, P_NONE | BIT_8 | STOP_1},
        {"COM100", "115200", 1, 2, 100, 16, P_EVEN | BIT_8 | STOP_2},
        {"COM3", "300", 0, 1, 3, 5, P_ODD | BIT_8 | STOP_1},
        {"COM3", "38400", 1, 3, 3, 14, P_MRK | BIT_8 | STOP_2},
        {"COM3", "1200", 0, 4, 3, 7, P_SPC | BIT_8 | STOP_1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        WindowWorld w;
        w.ports.addPort(3);
        w.ports.addPort(12);
        w.ports.addPort(100);
        w.load();
        w.form().setText("ComboPort", c.port);
        w.form().setText("Combt", c.baud);
        w.form().UserPicked("StopBit", c.stop);
        w.form().UserPicked("Parity", c.parity);
        w.window->Click("cmdOpenPort");
        ASSERT_TRUE(w.ports.isOpen(c.portNo));
        EXPECT_EQ(w.ports.baudCode(c.portNo), c.baudCode);
        EXPECT_EQ(w.ports.lineMode(c.portNo), c.mode);
        EXPECT_TRUE(w.dialogs.shown.empty());
    }
}

TEST(PortPanel, OpenAndCloseSwitchThePanel) {
    WindowWorld w;
    w.ports.addPort(2);
    w.settings.values["Config/ComPort"] = "1";
    w.settings.values["Config/Baudrate"] = "5";
    w.load();
    EXPECT_EQ(PanelOf(w.form()), kClosed);

    w.window->Click("cmdOpenPort");
    EXPECT_TRUE(w.window->oComm()->PortOpen());
    EXPECT_EQ(PanelOf(w.form()), kOpen);
    // The port reports what arrives: no poll runs while the line is idle.
    EXPECT_TRUE(w.window->oComm()->notified());
    EXPECT_FALSE(w.timerPCComm.enabled());

    w.window->Click("cmdClosePort");
    EXPECT_FALSE(w.window->oComm()->PortOpen());
    EXPECT_FALSE(w.ports.isOpen(2));
    EXPECT_EQ(PanelOf(w.form()), kClosed);
    EXPECT_TRUE(w.dialogs.shown.empty());
}

TEST(PortPanel, SetButtonStateFollowsThePortAlone) {
    WindowWorld w;
    w.ports.addPort(1);
    w.load();
    // The lists of line settings are not its business.
    w.form().setEnabled("Combt", false);
    w.window->oComm()->OpenComm(1, 9600, 0, 0);
    w.window->SetButtonState();
    EXPECT_FALSE(w.form().enabled("ComboPort"));
    EXPECT_FALSE(w.form().enabled("cmdOpenPort"));
    EXPECT_TRUE(w.form().enabled("cmdClosePort"));
    w.window->oComm()->CloseComm();
    w.window->SetButtonState();
    EXPECT_TRUE(w.form().enabled("ComboPort"));
    EXPECT_TRUE(w.form().enabled("cmdOpenPort"));
    EXPECT_FALSE(w.form().enabled("cmdClosePort"));
    EXPECT_FALSE(w.form().enabled("Combt"));
}

TEST(PortPanel, FailedOpenIsReportedAndLeavesThePanelUsable) {
    using State = SimulatedPorts::State;
    struct Case {
        const char* name;
        State state;
        const char* baud;
        bool withReason;  // the system's words on the second line
        const char* expectFirstLine;
        const char* expectBaudStored;
    } cases[] = {
        {"busy", State::Busy, "9600", true, "串口打开失败!", "5"},
        {"no permission", State::NoAccess, "4800", true, "串口打开失败!", "4"},
        {"gone since the scan", State::Absent, "9600", true, "串口打开失败!", "5"},
        {"43000", State::Present, "43000", false, "不支持该波特率!", "8"},
        {"56000", State::Present, "56000", false, "不支持该波特率!", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowWorld w;
        w.ports.addPort(1);
        w.ports.addPort(6);
        w.load();
        w.ports.setState(6, c.state);  // refuses only after the scan listed it
        w.form().setText("ComboPort", "COM6");
        w.form().setText("Combt", c.baud);

        // While the box is up the panel already shows the closed state.
        Panel atMessage{};
        w.dialogs.onShow = [&](const RecordingDialogs::Shown&) { atMessage = PanelOf(w.form()); };
        w.window->Click("cmdOpenPort");

        ASSERT_EQ(w.dialogs.shown.size(), 1u);
        QString expected = QString::fromUtf8(c.expectFirstLine);
        if (c.withReason) {
            const QString reason = w.ports.sio_lastError(6);
            ASSERT_FALSE(reason.isEmpty());
            expected += "\r\n" + reason;
        }
        EXPECT_EQ(w.dialogs.shown[0].text, expected);
        EXPECT_EQ(w.dialogs.shown[0].icon, Icon::Warning);
        EXPECT_EQ(w.dialogs.shown[0].title, "");  // the application's title
        EXPECT_EQ(atMessage, kClosed);
        EXPECT_EQ(PanelOf(w.form()), kClosed);
        EXPECT_FALSE(w.window->oComm()->PortOpen());
        // Remembered all the same.
        EXPECT_EQ(w.settings.values.value("Config/ComPort"), "2");
        EXPECT_EQ(w.settings.values.value("Config/Baudrate"), c.expectBaudStored);

        // The technician frees the port or picks a rate it takes, and it opens.
        w.ports.setState(6, State::Present);
        w.form().setText("Combt", "9600");
        w.window->Click("cmdOpenPort");
        EXPECT_TRUE(w.ports.isOpen(6));
        EXPECT_EQ(PanelOf(w.form()), kOpen);
        EXPECT_EQ(w.dialogs.shown.size(), 1u);
    }
}

TEST(PortPanel, BaudListSelectingNothingIsAnUnknownRate) {
    WindowWorld w;
    w.ports.addPort(1);
    w.settings.values["Config/Baudrate"] = "garbage";
    w.load();
    w.form().setListIndex("ComboPort", 0);
    ASSERT_EQ(w.form().listIndex("Combt"), -1);
    w.window->Click("cmdOpenPort");
    EXPECT_EQ(w.dialogs.texts(), QStringList{"不支持该波特率!"});
    EXPECT_EQ(PanelOf(w.form()), kClosed);
    // Stored as "nothing", which the next start reads back as nothing.
    EXPECT_EQ(w.settings.values.value("Config/Baudrate"), "-1");
}

TEST(PortPanel, LostPortIsReportedAndCanBeReopened) {
    WindowWorld w;
    w.ports.addPort(2);
    w.settings.values["Config/ComPort"] = "1";
    w.settings.values["Config/Baudrate"] = "5";
    w.load();
    w.window->Click("cmdOpenPort");
    ASSERT_EQ(PanelOf(w.form()), kOpen);

    Panel atMessage{};
    w.dialogs.onShow = [&](const RecordingDialogs::Shown&) { atMessage = PanelOf(w.form()); };
    w.ports.unplug(2);
    w.sched.advance(50);  // the next poll finds it gone
    ASSERT_EQ(w.dialogs.texts(), QStringList{"串口已断开!"});
    EXPECT_EQ(w.dialogs.shown[0].title, "");
    EXPECT_EQ(atMessage, kClosed);
    EXPECT_EQ(PanelOf(w.form()), kClosed);
    EXPECT_FALSE(w.window->oComm()->PortOpen());

    // Reported once, not at every poll after.
    w.sched.advance(1000);
    EXPECT_EQ(w.dialogs.shown.size(), 1u);

    // Still gone: an honest failure.
    w.window->Click("cmdOpenPort");
    EXPECT_EQ(w.dialogs.shown.size(), 2u);
    EXPECT_EQ(PanelOf(w.form()), kClosed);

    w.ports.plugIn(2);
    w.window->Click("cmdOpenPort");
    EXPECT_TRUE(w.ports.isOpen(2));
    EXPECT_EQ(PanelOf(w.form()), kOpen);
    EXPECT_EQ(w.dialogs.shown.size(), 2u);
}

TEST(PortPanel, PortLostBehindThePanelIsNotReported) {
    // A detection scan opens ports through the serial object without the panel; a port that
    // vanishes then is one more try without an answer, not a box in the middle of the scan.
    WindowWorld w;
    w.ports.addPort(2);
    w.load();
    // As a running scan leaves the panel: closed state, Open and detection locked.
    w.form().setEnabled("Command1", false);
    w.form().setEnabled("cmdOpenPort", false);
    ASSERT_EQ(w.window->oComm()->OpenComm(2, 9600, 0, 0), 0);
    w.ports.unplug(2);
    w.sched.advance(50);
    EXPECT_FALSE(w.window->oComm()->PortOpen());
    EXPECT_TRUE(w.dialogs.shown.empty());
    EXPECT_FALSE(w.form().enabled("Command1"));
    EXPECT_FALSE(w.form().enabled("cmdOpenPort"));
    EXPECT_FALSE(w.form().enabled("cmdClosePort"));
}

TEST(PortPanel, UnloadClosesThePortAndRaisesUnloadingFirst) {
    WindowWorld w;
    w.ports.addPort(1);
    w.settings.values["Config/ComPort"] = "1";
    w.load();
    w.window->Click("cmdOpenPort");
    ASSERT_TRUE(w.ports.isOpen(1));
    bool hadComm = false;
    bool portOpenThen = false;
    w.window->Unloading.connect([&] {
        hadComm = w.window->oComm() != nullptr;
        portOpenThen = w.ports.isOpen(1);
    });
    w.window->Unload();
    EXPECT_TRUE(hadComm);
    EXPECT_TRUE(portOpenThen);
    EXPECT_FALSE(w.ports.isOpen(1));
    EXPECT_EQ(w.window->oComm(), nullptr);
    EXPECT_FALSE(w.timerPCComm.enabled());
    EXPECT_FALSE(w.timer1.enabled());
    // Clicks after unload find no serial object and do nothing.
    w.window->Click("cmdOpenPort");
    w.window->Click("cmdClosePort");
    EXPECT_FALSE(w.ports.isOpen(1));
}

TEST(PortPanel, ClickDispatchRunsRegisteredHandlersOnly) {
    TakeUnknownControlNames();
    WindowWorld w;
    w.load();
    int clicks = 0;
    // A name no control carries is a misspelling: its handler never runs, and both the
    // registration and the click are reported.
    w.window->RegisterClick("CommandX", [&] { ++clicks; });
    w.window->Click("CommandX");
    w.window->Click("NoSuchButton");
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(TakeUnknownControlNames(), (QStringList{"CommandX", "NoSuchButton"}));

    // A disabled button does nothing, hidden or not.
    w.window->RegisterClick("Command1", [&] { ++clicks; });
    w.window->Click("Command1");
    EXPECT_EQ(clicks, 1);
    w.form().setEnabled("Command1", false);
    w.window->Click("Command1");
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tqm::testing
