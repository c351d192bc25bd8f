// The tool as the program builds it (its own platform: device watcher, port registry, QSerialPort
// back-end), listing only the ports of its settings. The simulator starts after the tool, lists
// its pseudo-terminal in the tool's settings, and the port list takes it in; the module answers
// through it; when the simulator ends the entry leaves the list. No system port is touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "app/platform/qt_platform.h"
#include "app/startup/app_identity.h"
#include "app/windows/frm_main.h"
#include "tests/reliability/simulator_run.h"
#include "window/port_panel.h"

namespace tqm::testing {
namespace {

// The bound of a wait for the simulator and the list; how soon the list follows (one slow tick
// of the watcher) is tested in virtual time.
constexpr int kWaitMs = 10000;

// Closes the next message box with OK and keeps its text.
void AnswerNextBox(QStringList& texts) {
    QTimer::singleShot(0, [&texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
}

TEST(HotPlugOnPty, ASimulatorStartedAfterTheToolJoinsThePortListAndAnswers) {
    ASSERT_TRUE(OnlyListedPorts());
    QSettings(QString::fromLatin1(kToolAppName), QString()).remove(QStringLiteral("Ports"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyTQM8LK"));

    QtPlatform real;
    frmMain window(real.platform(), AppIdentity::Configured());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QStringList boxes;
    AnswerNextBox(boxes);
    window.Load();
    window.show();
    EXPECT_EQ(boxes, QStringList{"未发现串口!"});
    auto* ports = qobject_cast<QComboBox*>(window.control(QStringLiteral("ComboPort")));
    ASSERT_NE(ports, nullptr);
    ASSERT_EQ(ports->count(), 0);

    SimulatorRun sim(QStringLiteral(TQM8LK_SIM_BINARY), link);
    QString error;
    ASSERT_TRUE(sim.start({"--com", "7"}, &error)) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ports->count() == 1; }, kWaitMs));
    EXPECT_EQ(ports->itemText(0), QStringLiteral("COM7"));
    EXPECT_EQ(ports->itemData(0, Qt::ToolTipRole).toString(), link);

    FormState& form = window.logic().form();
    form.UserPicked(QStringLiteral("ComboPort"), 0);
    form.UserPicked(QStringLiteral("Combt"),
                    int(form.items(QStringLiteral("Combt")).indexOf(QStringLiteral("9600"))));
    QTest::mouseClick(qobject_cast<QPushButton*>(window.control(QStringLiteral("cmdOpenPort"))),
                      Qt::LeftButton);
    ASSERT_TRUE(window.logic().oComm()->PortOpen()) << boxes.join('|').toStdString();
    auto* address = qobject_cast<QLineEdit*>(window.control(QStringLiteral("Slaveaddr")));
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("1"));
    QTest::mouseClick(qobject_cast<QPushButton*>(window.control(QStringLiteral("Command8"))),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.text(QStringLiteral("txtMonitor")).contains(QStringLiteral("接收: ")); },
        kWaitMs))
        << sim.output().toStdString();
    QTest::mouseClick(qobject_cast<QPushButton*>(window.control(QStringLiteral("cmdClosePort"))),
                      Qt::LeftButton);
    ASSERT_FALSE(window.logic().oComm()->PortOpen());

    // The simulator ends and removes its link: the entry leaves the list.
    sim.end(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ports->count() == 0; }, kWaitMs));
    EXPECT_EQ(boxes, QStringList{"未发现串口!"});
    window.logic().Unload();
}

}  // namespace
}  // namespace tqm::testing
