// The simulator goes away under the open port, in the middle of a reply and while the line is
// idle: the tool closes the port, says so, returns to the closed panel, and opens the port
// again once a simulator is back on the same device.
#include <gtest/gtest.h>

#include <QTest>
#include <csignal>

#include "tests/fuzz/harness/oracle.h"
#include "tests/reliability/tool_on_pty.h"

namespace tqm::testing {
namespace {

constexpr int kNoticeMs = 5000;
const QString kLostText = QStringLiteral("串口已断开!");

void ExpectLostAndClosed(ToolOnPty& tool) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.dialogs.shown.empty(); }, kNoticeMs))
        << "the loss was never noticed";
    EXPECT_EQ(tool.dialogs.texts(), QStringList{kLostText});
    EXPECT_EQ(tool.dialogs.shown[0].icon, Dialogs::Icon::Warning);
    EXPECT_TRUE(tool.panelClosed());
    EXPECT_FALSE(tool.backend().isOpen(1));
    EXPECT_FALSE(tool.logic().oComm()->PortOpen());
}

void ExpectReopensAndReads(ToolOnPty& tool) {
    QString error;
    ASSERT_TRUE(tool.startSimulator({}, &error)) << error.toStdString();
    tool.dialogs.shown.clear();
    tool.openPort();
    ASSERT_TRUE(tool.panelOpen()) << tool.dialogs.texts().join('|').toStdString();
    const std::size_t before = tool.logged().size();
    tool.click("Command8");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.logged().size() > before; }, 5000))
        << tool.sim().output().toStdString();
    EXPECT_EQ(tool.box("CH1")->text(), TemperatureOf(tool.logged().back()));
    EXPECT_TRUE(tool.dialogs.shown.empty());
}

TEST(LostPort, SimulatorKilledInTheMiddleOfAReply) {
    ToolOnPty tool;
    QString error;
    // 60 ms between bytes: the reply takes about 400 ms, in one burst.
    ASSERT_TRUE(tool.startSimulator({"--slow-bytes", "60"}, &error)) << error.toStdString();
    tool.window();
    tool.openPort();
    ASSERT_TRUE(tool.panelOpen());
    tool.type("Slaveaddr", QStringLiteral("1"));
    tool.click("Command8");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.logic().oComm()->RecvCount() > 0; }, 5000));
    tool.sim().end(SIGKILL);
    ASSERT_TRUE(tool.sim().sent().empty()) << "the reply was complete before the kill";

    ExpectLostAndClosed(tool);
    // The bytes that came before the loss are no reply: nothing logged, nothing shown.
    QTest::qWait(800);
    EXPECT_TRUE(tool.logged().empty());
    EXPECT_EQ(tool.box("CH1")->text(), QStringLiteral(" "));
    EXPECT_EQ(tool.dialogs.shown.size(), 1u);

    ExpectReopensAndReads(tool);
}

TEST(LostPort, SimulatorQuitsWhileTheLineIsIdle) {
    ToolOnPty tool;
    QString error;
    ASSERT_TRUE(tool.startSimulator({}, &error)) << error.toStdString();
    tool.window();
    tool.openPort();
    ASSERT_TRUE(tool.panelOpen());
    tool.type("Slaveaddr", QStringLiteral("1"));
    tool.click("Command8");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.logged().size() == 1; }, 5000));
    const QString shown = tool.box("CH1")->text();

    tool.sim().end(SIGTERM);
    ExpectLostAndClosed(tool);
    EXPECT_EQ(tool.box("CH1")->text(), shown);
    // A request now finds the port closed and says so.
    tool.dialogs.shown.clear();
    tool.click("Command8");
    EXPECT_EQ(tool.dialogs.texts(), QStringList{QStringLiteral("串口未打开!")});

    ExpectReopensAndReads(tool);
}

}  // namespace
}  // namespace tqm::testing
