// The main window on a network line (tcp://) over the program's back-end, Qt's timers and event
// loop, against a scripted device server on the loopback: a connection the server ends is made
// again at once and the reads go on; a server that is gone ends the port as a lost one, with
// the reason; a refused connection fails the open with its reason.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <memory>

#include "mainwindow/main_window_logic.h"
#include "rtu/frame_helpers.h"
#include "support/qt_line_platform.h"
#include "support/scripted_tcp_server.h"
#include "window/port_panel.h"
#include "window/request_cycle.h"

namespace tqm::testing {
namespace {

constexpr int kWaitMs = 5000;

// Station 1's temperature register holds 0x00FA (25.0).
Bytes TemperatureAnswer() {
    return MakeFrame(QStringLiteral("01 03 02 00 FA")).value();
}

struct NetworkDesk {
    explicit NetworkDesk(ScriptedTcpServer::Script script)
        : server(std::make_unique<ScriptedTcpServer>(ScriptedTcpServer::RtuRequest,
                                                     std::move(script))) {}
    ~NetworkDesk() {
        if (main) {
            w().Unload();
            main.reset();
        }
    }
    QString device() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port); }
    // The server listed as COM<number>.
    frmMainLogic& load(int number = 17) {
        port = server->port();
        line.settings.SaveSetting("Ports", QStringLiteral("COM%1").arg(number), device());
        main = std::make_unique<MainWindowLogic>(line.platform);
        w().Load();
        w().form().setListIndex("ComboPort", 0);
        w().form().setListIndex("Combt",
                                static_cast<int>(w().form().items("Combt").indexOf("9600")));
        w().form().setText("Slaveaddr", "1");
        return w();
    }
    frmMainLogic& w() { return main->window(); }
    QString monitor() { return w().form().text("txtMonitor"); }
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
    // Reads the temperature and waits for its box to be filled or the request to end.
    QString readTemperature() {
        w().form().setText("CH1", "x");
        w().Click("Command8");
        waitFor([&] { return w().form().text("CH1") != "x" && w().requests().exchange().idle(); });
        return w().form().text("CH1");
    }

    std::unique_ptr<ScriptedTcpServer> server;
    std::uint16_t port = 0;
    QtLinePlatform line;
    std::unique_ptr<MainWindowLogic> main;
};

TEST(WindowOnANetworkLine, AConnectionTheServerEndsIsMadeAgainAndTheReadsGoOn) {
    std::atomic<int> requests{0};
    // The server ends the connection at the first request, as a gateway resetting its clients.
    NetworkDesk d(
        [&requests](const Bytes&) { return ++requests == 1 ? Bytes{} : TemperatureAnswer(); });
    d.load();
    int closed = 0;
    d.w().PortClosed.connect([&closed] { ++closed; });
    d.w().Click("cmdOpenPort");
    ASSERT_TRUE(d.w().oComm()->PortOpen()) << d.line.dialogs.shown.size();

    d.w().Click("Command8");
    ASSERT_TRUE(d.waitFor([&] { return d.monitor().contains("COM17 已重新连接"); }))
        << d.monitor().toStdString();
    EXPECT_TRUE(d.monitor().contains(
        QStringLiteral("COM17 连接断开: %1: the server closed the connection").arg(d.device())))
        << d.monitor().toStdString();
    EXPECT_TRUE(d.w().oComm()->PortOpen());
    EXPECT_TRUE(d.w().form().enabled("cmdClosePort"));
    EXPECT_FALSE(d.w().form().enabled("ComboPort"));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(d.line.dialogs.shown.empty());

    // The failed request has ended; the next one is answered over the new connection.
    ASSERT_TRUE(d.waitFor([&] { return d.w().requests().exchange().idle(); }));
    EXPECT_EQ(d.readTemperature(), "25") << d.monitor().toStdString();
    EXPECT_EQ(requests.load(), 2);
}

TEST(WindowOnANetworkLine, AServerStoppedWhileTheWindowReadsEndsThePortWithTheReason) {
    NetworkDesk d([](const Bytes&) { return TemperatureAnswer(); });
    d.load();
    int closed = 0;
    d.w().PortClosed.connect([&closed] { ++closed; });
    d.w().Click("cmdOpenPort");
    ASSERT_TRUE(d.w().oComm()->PortOpen());
    EXPECT_EQ(d.readTemperature(), "25") << d.monitor().toStdString();

    d.server.reset();  // stopped: the connection ends and nothing listens any more
    ASSERT_TRUE(d.waitFor([&] { return !d.line.dialogs.shown.empty(); }))
        << d.monitor().toStdString();
    ASSERT_EQ(d.line.dialogs.shown.size(), 1u);
    const QString text = d.line.dialogs.shown[0].text;
    EXPECT_TRUE(text.startsWith("网络连接断开, 重新连接失败!\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("connection refused")) << text.toStdString();
    EXPECT_TRUE(d.monitor().contains("COM17 连接断开: ")) << d.monitor().toStdString();
    EXPECT_FALSE(d.monitor().contains("已重新连接"));
    // The panel is closed and usable; a read says the port is closed.
    EXPECT_FALSE(d.w().oComm()->PortOpen());
    EXPECT_TRUE(d.w().form().enabled("cmdOpenPort"));
    EXPECT_TRUE(d.w().form().enabled("Combt"));
    EXPECT_EQ(closed, 1);
}

TEST(WindowOnANetworkLine, ARefusedConnectionFailsTheOpenWithItsReason) {
    NetworkDesk d([](const Bytes&) { return TemperatureAnswer(); });
    d.load();
    d.server.reset();  // its port is free now: nothing listens there
    d.w().Click("cmdOpenPort");
    EXPECT_FALSE(d.w().oComm()->PortOpen());
    ASSERT_EQ(d.line.dialogs.shown.size(), 1u);
    EXPECT_EQ(
        d.line.dialogs.shown[0].text,
        QStringLiteral("串口打开失败!\r\n%1: connection refused (nothing listens at that port)")
            .arg(d.device()));
    EXPECT_TRUE(d.w().form().enabled("cmdOpenPort"));
}

// The detection scan reaches the server, gives it one try and names the station it finds,
// saying that the rate is the server's.
TEST(WindowOnANetworkLine, TheDetectionScanNamesTheStationNotARate) {
    std::atomic<int> probes{0};
    NetworkDesk d([&probes](const Bytes&) {
        ++probes;
        // Station 7, its baud register at position 5 (9600).
        return MakeFrame(QStringLiteral("07 03 0A 00 00 00 07 00 01 00 05 00 00")).value();
    });
    // Among the ports the scan tries.
    d.load(2);
    d.w().form().setListIndex("Combt",
                              static_cast<int>(d.w().form().items("Combt").indexOf("19200")));
    const int before = static_cast<int>(d.monitor().size());
    d.w().Click("Command1");
    ASSERT_TRUE(d.waitFor([&] { return d.monitor().endsWith("检测完成!\r\n"); }))
        << d.monitor().toStdString();
    const QStringList lines = d.monitor().mid(before).split("\r\n");
    const std::string all = lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter("开始检测: COM-2,"),
              QStringList{"开始检测: COM-2, 网络端口 (波特率由设备服务器设定)"})
        << all;
    EXPECT_TRUE(lines.contains("模块: 地址 = 7, 波特率由设备服务器设定 (波特率寄存器 = 9600)"))
        << all;
    EXPECT_TRUE(lines.contains("完成检测: COM-2, 网络端口, 通讯正常")) << all;
    // The probe and the one that confirms it.
    EXPECT_EQ(probes.load(), 2);
    EXPECT_EQ(d.w().form().text("ComboPort"), "COM2");
    EXPECT_EQ(d.w().form().text("Slaveaddr"), "7");
    EXPECT_EQ(d.w().form().text("Combt"), "19200");
    EXPECT_FALSE(d.w().oComm()->PortOpen());
}

}  // namespace
}  // namespace tqm::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
