// Whoever owns the main window's line (a detection scan, the bus window's survey) holds every
// button of the window that would send meanwhile, the ones beside the groups included.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "app/windows/calibration_entry.h"
#include "app/windows/frm_bus.h"
#include "app/windows/frm_calibration.h"
#include "app/windows/profile_buttons.h"
#include "main_window_world.h"
#include "window/request_cycle.h"
#include "window/survey_panel.h"

namespace tqm::testing {
namespace {

std::vector<QPushButton*> SendingButtonsBesideTheGroups(frmMain& window) {
    ProfileButtons& p = window.profileButtons();
    return {p.saveButton(), p.loadButton(), p.compareButton(), window.calibration().button()};
}

// Which of the buttons are enabled, by their text, so a failure names them.
QStringList Enabled(frmMain& window) {
    QStringList on;
    for (QPushButton* b : SendingButtonsBesideTheGroups(window)) {
        if (b->isEnabled())
            on << b->text();
    }
    return on;
}

TEST(MainWindowLineOwners, ProfileAndCalibrationButtonsWaitForADetectionScan) {
    MainWindowWorld w;
    frmMain& window = w.show();
    window.setExtendedView(true);
    const QStringList all = Enabled(window);
    ASSERT_EQ(all.size(), 4);

    w.logic().Click(QStringLiteral("Command1"));
    ASSERT_TRUE(w.logic().requests().scanning());
    EXPECT_EQ(Enabled(window), QStringList{});
    // Still held between one try and the next.
    w.sched.advance(1000);
    ASSERT_TRUE(w.logic().requests().scanning());
    EXPECT_EQ(Enabled(window), QStringList{});
    // A calibration window opened before cannot start meanwhile.
    frmCalibration& calibration = window.calibration().Show();
    w.line("Slaveaddr")->setText(QStringLiteral("1"));
    calibration.Start();
    EXPECT_FALSE(calibration.running());
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text, QStringLiteral("正在查找模块, 请先停止查找!"));

    ASSERT_TRUE(w.sched.advanceUntil([&] { return !w.logic().requests().scanning(); }, 600000));
    EXPECT_EQ(Enabled(window), all);

    // A scan stopped by its own button gives them back as well.
    w.logic().Click(QStringLiteral("Command1"));
    w.sched.advance(500);
    EXPECT_EQ(Enabled(window), QStringList{});
    w.logic().Click(QStringLiteral("Command1"));
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !w.logic().requests().scanning(); }, 600000));
    EXPECT_EQ(Enabled(window), all);
}

TEST(MainWindowLineOwners, ProfileAndCalibrationButtonsWaitForTheSurvey) {
    MainWindowWorld w;
    frmMain& window = w.show();
    MainWindowWorld::pick(w.combo("ComboPort"), w.combo("ComboPort")->findText("COM3"));
    MainWindowWorld::pick(w.combo("Combt"), w.combo("Combt")->findText("9600"));
    const QStringList all = Enabled(window);
    ASSERT_EQ(all.size(), 4);

    frmBus& bus = window.ShowBus();
    bus.onlyWindowSettings()->setChecked(true);
    MainWindowWorld::click(bus.startButton());
    ASSERT_TRUE(window.survey().running());
    EXPECT_EQ(Enabled(window), QStringList{});
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !window.survey().running(); }, 600000));
    EXPECT_EQ(Enabled(window), all);
}

// The window closed while a scan owns the line: the scan ends with the window, and what it
// tells on the way out reaches none of the window's buttons, which are gone by then.
TEST(MainWindowLineOwners, ClosingTheWindowDuringAScanEndsIt) {
    MainWindowWorld w;
    w.show();
    w.logic().Click(QStringLiteral("Command1"));
    ASSERT_TRUE(w.logic().requests().scanning());
    w.sched.advance(300);
    delete w.window;
    w.window = nullptr;
    for (int port : {3, 12})
        EXPECT_FALSE(w.ports.isOpen(port)) << port;
}

}  // namespace
}  // namespace tqm::testing
