#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "config/platform.h"
#include "detect/main_window_logic.h"
#include "rtu/frame_helpers.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "serial/qt_timer.h"
#include "support/fakes.h"
#include "support/sim_process.h"

namespace tqm::testing {
namespace {

constexpr int kSimPort = 2;

// The whole detection on the real serial back-end, Qt timers, clock and event pump against
// tqm8lk-sim on a pseudo-terminal: a scan started with Command1 finds the simulator and selects
// its port and rate. The back-end knows only the simulator's link, so no system port is
// touched, not even listed.
struct PtyScan {
    explicit PtyScan(QStringList simArgs)
        : sim((simArgs << "--com" << QString::number(kSimPort) << "--seed"
                       << "11")),
          backend([this] {
              QMap<int, QString> ports;
              for (int n = 1; n <= 100; ++n) {
                  const QString device =
                      settings.GetSetting("Ports", QStringLiteral("COM%1").arg(n), {});
                  if (!device.isEmpty())
                      ports.insert(n, device);
              }
              return ports;
          }) {}

    // Loads the window, presses Command1 and waits for the end; the scan's monitor lines.
    QStringList scan() {
        settings.SaveSetting("Ports", QStringLiteral("COM%1").arg(kSimPort), sim.link());
        main = std::make_unique<MainWindowLogic>(platform);
        w().Load();
        EXPECT_EQ(w().form().get("ComboPort").items, QStringList{QStringLiteral("COM2")});
        const auto monitor = [&] { return w().form().text("txtMonitor"); };
        const int before = int(monitor().size());
        w().Click("Command1");
        // COM1 is one try; COM2 is tried from 300 baud up: about 3 s of waits before 9600.
        const bool ended = QTest::qWaitFor(
            [&] { return monitor().endsWith(QStringLiteral("检测完成!\r\n")); }, 30000);
        EXPECT_TRUE(ended) << monitor().toStdString() << sim.output().toStdString();
        return monitor().mid(before).split(QStringLiteral("\r\n"));
    }
    frmMainLogic& w() { return main->window(); }
    ~PtyScan() {
        if (main) {
            w().Unload();
            main.reset();
        }
    }

    SimProcess sim;
    MemorySettings settings;
    QtSerialBackend backend;
    QtTickClock clock;
    QtEventPump pump;
    RecordingDialogs dialogs;
    QtTimer timerPCComm;
    QtTimer timer1;
    Platform platform{backend, clock, pump, dialogs, settings, timerPCComm, timer1, nullptr};
    std::unique_ptr<MainWindowLogic> main;
};

// The answer line's bytes, checked to be a whole frame.
void ExpectWholeAnswer(const QStringList& lines) {
    const int at = int(lines.indexOf(QStringLiteral("收到: ")));
    ASSERT_GE(at, 0);
    const auto answer = GetByteArrForHexString(lines.value(at + 1).trimmed(), " ");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->size(), 15u);
    EXPECT_TRUE(CheckCRC(*answer, static_cast<std::int16_t>(answer->size())));
}

TEST(DetectionOverPty, ScanFindsTheSimulatorAndSelectsItsPortAnd19200) {
    PtyScan d({"--baud", "19200"});
    ASSERT_TRUE(d.sim.started()) << d.sim.output().toStdString();
    const QStringList lines = d.scan();
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-1, 波特率 = 300, 通讯超时")));
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-2, 波特率 = 9600, 通讯超时")));
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-2, 波特率 = 19200, 通讯正常")));
    ExpectWholeAnswer(lines);

    EXPECT_EQ(d.w().form().text("ComboPort"), QStringLiteral("COM2"));
    EXPECT_EQ(d.w().form().text("Combt"), QStringLiteral("19200"));
    EXPECT_TRUE(d.w().form().enabled("Command1"));
    EXPECT_FALSE(d.w().oComm()->PortOpen());
    // Only the simulator's link was ever a port.
    EXPECT_EQ(d.backend.PortMap().keys(), QList<int>{kSimPort});
}

TEST(DetectionOverPty, ScanFindsASlowModuleAt9600AndItsAddress) {
    // 150 ms from the end of the probe to the answer: inside the first deadline at 9600
    // (164 ms), with the pseudo-terminal's and the two processes' latencies on top.
    PtyScan d({"--baud", "9600", "--turnaround", "150", "--address", "12"});
    ASSERT_TRUE(d.sim.started()) << d.sim.output().toStdString();
    const QStringList lines = d.scan();
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-2, 波特率 = 4800, 通讯超时")));
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-2, 波特率 = 9600, 通讯正常")))
        << lines.join("\n").toStdString() << d.sim.output().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("模块: 地址 = 12, 波特率 = 9600")));
    ExpectWholeAnswer(lines);

    EXPECT_EQ(d.w().form().text("ComboPort"), QStringLiteral("COM2"));
    EXPECT_EQ(d.w().form().text("Combt"), QStringLiteral("9600"));
    EXPECT_EQ(d.w().form().text("Slaveaddr"), QStringLiteral("12"));
    EXPECT_EQ(d.w().form().text("Command1"), QStringLiteral("自动查找"));
    EXPECT_FALSE(d.w().oComm()->PortOpen());
}

}  // namespace
}  // namespace tqm::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The simulator's --com lists it in the tool's settings; keep that in a directory of this
    // run, also when the test is started by hand.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
