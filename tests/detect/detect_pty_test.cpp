#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "mainwindow/main_window_logic.h"
#include "rtu/frame_helpers.h"
#include "support/fakes.h"
#include "support/private_config_home.h"
#include "support/qt_line_platform.h"
#include "support/sim_process.h"
#include "window/platform.h"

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
                       << "11")) {}

    // Loads the window, presses Command1 and waits for the end; the scan's monitor lines.
    QStringList scan() {
        line.settings.SaveSetting("Ports", QStringLiteral("COM%1").arg(kSimPort), sim.link());
        main = std::make_unique<MainWindowLogic>(line.platform);
        w().Load();
        EXPECT_EQ(w().form().get("ComboPort").items, QStringList{QStringLiteral("COM2")});
        const auto monitor = [&] { return w().form().text("txtMonitor"); };
        const int before = int(monitor().size());
        w().Click("Command1");
        // COM1 is one try; COM2 is tried from 300 baud up: 2.5 s for all of its rates.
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
    QtLinePlatform line;
    std::unique_ptr<MainWindowLogic> main;
};

// The answer lines' bytes: the probe's answer and the confirming probe's, each a whole frame.
void ExpectTwoWholeAnswers(const QStringList& lines) {
    int answers = 0;
    for (int at = 0; at + 1 < lines.size(); ++at) {
        if (lines[at] != QStringLiteral("收到: "))
            continue;
        ++answers;
        const auto answer = GetByteArrForHexString(lines.value(at + 1).trimmed(), " ");
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->size(), 15u);
        EXPECT_TRUE(CheckCRC(*answer, static_cast<std::int16_t>(answer->size())));
    }
    EXPECT_EQ(answers, 2);
}

// The simulator at one rate, turning round after it has heard the probe: within the allowance
// it is found at its rate, with its address; later, it is found nowhere (the simulator drops
// an answer that has not gone out when its client closes the port).
struct PtyCase {
    std::int32_t baud;
    int turnaroundMs;
    int address;
    bool found;
};

class DetectionOverPty : public ::testing::TestWithParam<PtyCase> {};

TEST_P(DetectionOverPty, TheScanFindsTheSimulatorAtItsRateOrNowhere) {
    const PtyCase c = GetParam();
    PtyScan d({"--baud", QString::number(c.baud), "--turnaround", QString::number(c.turnaroundMs),
               "--address", QString::number(c.address)});
    ASSERT_TRUE(d.sim.started()) << d.sim.output().toStdString();
    d.line.settings.SaveSetting("Config", "Baudrate", "0");
    const QStringList lines = d.scan();
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-1, 波特率 = 300, 通讯超时")));
    const QStringList credited = lines.filter(QStringLiteral("通讯正常"));
    if (!c.found) {
        EXPECT_TRUE(credited.isEmpty()) << lines.join("\n").toStdString();
        EXPECT_EQ(d.w().form().text("Combt"), QStringLiteral("300"));
        EXPECT_TRUE(lines.filter(QStringLiteral("模块: ")).isEmpty());
        EXPECT_FALSE(d.w().oComm()->PortOpen());
        return;
    }
    EXPECT_EQ(credited,
              QStringList{QStringLiteral("完成检测: COM-2, 波特率 = %1, 通讯正常").arg(c.baud)})
        << lines.join("\n").toStdString() << d.sim.output().toStdString();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("模块: 地址 = %1, 波特率 = %2").arg(c.address).arg(c.baud)));
    ExpectTwoWholeAnswers(lines);

    EXPECT_EQ(d.w().form().text("ComboPort"), QStringLiteral("COM2"));
    EXPECT_EQ(d.w().form().text("Combt"), QString::number(c.baud));
    EXPECT_EQ(d.w().form().text("Slaveaddr"), QString::number(c.address));
    EXPECT_EQ(d.w().form().text("Command1"), QStringLiteral("自动查找"));
    EXPECT_TRUE(d.w().form().enabled("Command1"));
    EXPECT_FALSE(d.w().oComm()->PortOpen());
    // Only the simulator's link was ever a port.
    EXPECT_EQ(d.line.backend.PortMap().keys(), QList<int>{kSimPort});
}

INSTANTIATE_TEST_SUITE_P(Rates, DetectionOverPty,
                         ::testing::Values(PtyCase{19200, 5, 1, true}, PtyCase{9600, 150, 12, true},
                                           PtyCase{115200, 150, 3, true},
                                           PtyCase{9600, 250, 1, false}),
                         [](const auto& info) {
                             return "At" + std::to_string(info.param.baud) + "Turnaround" +
                                    std::to_string(info.param.turnaroundMs);
                         });

}  // namespace
}  // namespace tqm::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The simulator's --com lists it in the tool's settings; keep that in a directory of this
    // run, also when the test is started by hand.
    tqm::testing::PrivateConfigHome config;
    if (!config.ok())
        return 1;
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
