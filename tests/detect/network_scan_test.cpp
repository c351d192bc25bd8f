// The detection scan over a network line (tcp://, mbtcp://): behind a device server every rate
// seems to answer, so the line gets one try and the scan names the station, not a rate.
#include <gtest/gtest.h>

#include "detect_world.h"

namespace tqm::testing {
namespace {

const QString kServer = QStringLiteral("tcp://10.0.0.5:4001");

int StartsOn(const QStringList& lines, int port) {
    return static_cast<int>(lines.filter(QStringLiteral("开始检测: COM-%1,").arg(port)).size());
}

// The probe's answer of station 7 whose baud register holds position 5 (9600).
Bytes Station7At9600() {
    return MakeFrame(QStringLiteral("07 03 0A 00 00 00 07 00 01 00 05 00 00")).value();
}

TEST(NetworkScan, AServerThatAnswersIsTriedOnceAndNoRateIsClaimed) {
    DetectWindowWorld w;
    // The server answers the first try's probe (and the probe that confirms it).
    w.ports.answerAt(2, 300, Station7At9600());
    w.ports.addPort(2, kServer);
    w.load();
    w.form().setListIndex("Combt", static_cast<int>(w.form().items("Combt").indexOf("19200")));
    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    const QString all = scan.lines.join("\n");
    EXPECT_EQ(StartsOn(scan.lines, 2), 1) << all.toStdString();
    EXPECT_TRUE(scan.lines.contains("开始检测: COM-2, 网络端口 (波特率由设备服务器设定)"))
        << all.toStdString();
    EXPECT_TRUE(scan.lines.contains("完成检测: COM-2, 网络端口, 通讯正常")) << all.toStdString();
    EXPECT_TRUE(scan.lines.contains("模块: 地址 = 7, 波特率由设备服务器设定 (波特率寄存器 = 9600)"))
        << all.toStdString();
    EXPECT_TRUE(scan.lines.filter("COM-2, 波特率").isEmpty()) << all.toStdString();
    EXPECT_EQ(w.form().text("ComboPort"), "COM2");
    EXPECT_EQ(w.form().text("Slaveaddr"), "7");
    // The rate chosen stays: the scan proved none.
    EXPECT_EQ(w.form().text("Combt"), "19200");
}

TEST(NetworkScan, ASilentServerCostsOneTryAndTheScanGoesOn) {
    DetectWindowWorld w;
    w.ports.addPort(2, kServer);
    ModuleModel module([] {
        ModuleConfig c;
        c.line.baud = 9600;
        c.address = 3;
        return c;
    }());
    w.ports.attach(3, module);
    w.load();
    const auto scan = w.scan();
    ASSERT_TRUE(scan.ended);
    const QString all = scan.lines.join("\n");
    EXPECT_EQ(StartsOn(scan.lines, 2), 1) << all.toStdString();
    EXPECT_TRUE(scan.lines.contains("完成检测: COM-2, 网络端口, 通讯超时")) << all.toStdString();
    // A serial port is still tried rate by rate and its rate proved.
    EXPECT_EQ(StartsOn(scan.lines, 3), 6) << all.toStdString();
    EXPECT_TRUE(scan.lines.contains("完成检测: COM-3, 波特率 = 9600, 通讯正常"))
        << all.toStdString();
    EXPECT_EQ(w.form().text("Combt"), "9600");
}

}  // namespace
}  // namespace tqm::testing
