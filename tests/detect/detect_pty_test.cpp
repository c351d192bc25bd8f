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

// The whole detection on the real serial back-end, Qt timers, clock and event pump: a scan
// started with the hidden button finds the simulator and selects its port and rate. The
// back-end knows only the simulator's link, so no system port is touched, not even listed.
TEST(DetectionOverPty, ScanFindsTheSimulatorAndSelectsItsPortAnd19200) {
    // tqm8lk-sim at 19200 baud on a pseudo-terminal of its own.
    SimProcess sim({"--baud", "19200", "--com", QString::number(kSimPort), "--seed", "11"});
    ASSERT_TRUE(sim.started()) << sim.output().toStdString();

    MemorySettings settings;
    settings.SaveSetting("Ports", QStringLiteral("COM%1").arg(kSimPort), sim.link());
    QtSerialBackend backend([&settings] {
        QMap<int, QString> ports;
        for (int n = 1; n <= 100; ++n) {
            const QString device = settings.GetSetting("Ports", QStringLiteral("COM%1").arg(n), {});
            if (!device.isEmpty())
                ports.insert(n, device);
        }
        return ports;
    });
    QtTickClock clock;
    QtEventPump pump;
    RecordingDialogs dialogs;
    QtTimer timerPCComm;
    QtTimer timer1;
    Platform platform{backend, clock, pump, dialogs, settings, timerPCComm, timer1, nullptr};

    auto main = std::make_unique<MainWindowLogic>(platform);
    frmMainLogic& w = main->window();
    w.Load();
    ASSERT_EQ(w.form().get("ComboPort").items, QStringList{QStringLiteral("COM2")});

    const auto monitor = [&] { return w.form().text("txtMonitor"); };
    const int before = int(monitor().size());
    w.Click("Command1");
    // COM1 is one try; COM2 is tried from 300 baud up: about 4 s of waits before 19200.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return monitor().endsWith(QStringLiteral("检测完成!\r\n")); }, 30000))
        << monitor().toStdString() << sim.output().toStdString();

    const QStringList lines = monitor().mid(before).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-1, 波特率 = 300, 通讯超时")));
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-2, 波特率 = 9600, 通讯超时")));
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-2, 波特率 = 19200, 通讯正常")));
    const int at = int(lines.indexOf(QStringLiteral("收到: ")));
    ASSERT_GE(at, 0);
    const auto answer = GetByteArrForHexString(lines.value(at + 1).trimmed(), " ");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->size(), 15u);
    EXPECT_TRUE(CheckCRC(*answer, static_cast<std::int16_t>(answer->size())));

    EXPECT_EQ(w.form().text("ComboPort"), QStringLiteral("COM2"));
    EXPECT_EQ(w.form().text("Combt"), QStringLiteral("19200"));
    EXPECT_TRUE(w.form().enabled("Command1"));
    EXPECT_FALSE(w.oComm()->PortOpen());
    // Only the simulator's link was ever a port.
    EXPECT_EQ(backend.PortMap().keys(), QList<int>{kSimPort});

    w.Unload();
    main.reset();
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
