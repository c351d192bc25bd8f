/*
 * Runs the main window against a simulator process over a real serial back-end and drives it with
 * mouse clicks and key presses. The fixture starts the simulator first, since its device path is
 * what the back-end lists as port 3, and then builds the platform and the window on top. The test
 * opens the port, sends two reads and closes it again. It judges the traffic by the text of the
 * monitor box, where a received frame stands on the line after its heading, and checks the decoded
 * values in the edit boxes.
 */
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/platform/qt_file_dialogs.h"
#include "app/startup/app_identity.h"
#include "app/windows/frm_main.h"
#include "rtu/frame_helpers.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "serial/qt_timer.h"
#include "support/fakes.h"
#include "support/qt_window_timers.h"
#include "support/sim_process.h"
#include "window/platform.h"
#include "window/port_panel.h"

namespace tqm::testing {
namespace {

// The real window on the real QSerialPort back-end, talking to tqm8lk-sim on a pseudo-terminal
// as COM3. Only the listed port exists for the back-end: no system port is touched. Replies
// come in real time, so the waits are bounded, not timed.
class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body but still run TearDown, where
        // resetting a null window or back-end does nothing.
        QString error;
        ASSERT_TRUE(sim.start(SimProcess::builtBinary(), {"--seed", "7"}, &error))
            << error.toStdString();
        // The path is captured by value, so the port lister keeps working whenever the back-end
        // calls it after SetUp has returned.
        const QString device = sim.link();
        backend = std::make_unique<QtSerialBackend>([device] {
            return QMap<int, QString>{{3, device}};
        });
        platform = std::make_unique<Platform>(Platform{
            *backend, clock, pump, dialogs, settings, files, timerPCComm, timer1, timers.trendPoll,
            timers.trendRedraw, timers.calibrationPace, timers.recordsRetry, nullptr});
        window = std::make_unique<frmMain>(*platform, AppIdentity::Configured());
        window->Load();
        window->show();
    }
    void TearDown() override {
        // Teardown goes against the order of setup: the window uses the back-end, and the back-end
        // holds the simulator's device.
        window.reset();
        backend.reset();
        sim.stop();
    }

    // The cast gives null for a control of another class, and callers use the result unchecked, so
    // name and class must both fit.
    template <typename W>
    W* get(const char* name) {
        return qobject_cast<W*>(window->control(QString::fromUtf8(name)));
    }
    QString monitor() { return get<QPlainTextEdit>("txtMonitor")->toPlainText(); }
    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Home goes to the first entry and each Down moves one further, so entry 5 takes Home and five
    // Downs. A missing text fails the test but returns from this helper alone.
    static void pick(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        ASSERT_GE(index, 0);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    }
    // The hex line that follows the last "接收: " line of the monitor.
    QString lastReply() {
        const QStringList lines = monitor().split('\n');
        // The list search compares whole lines, so the heading must stand alone on its line.
        // Without one the index is -1 and the result is empty.
        const int at = int(lines.lastIndexOf(QStringLiteral("接收: ")));
        return at >= 0 && at + 1 < lines.size() ? lines.at(at + 1) : QString();
    }
    // The count covers the whole monitor text, not just new replies, so a second request has to
    // wait for 2. Events keep being handled during the wait, which gives up after 5 seconds.
    bool waitForReplies(int count) {
        return QTest::qWaitFor([&] { return monitor().count(QStringLiteral("接收: ")) >= count; },
                               5000);
    }

    SimProcess sim;
    QtTickClock clock;
    QtEventPump pump;
    RecordingDialogs dialogs;
    MemorySettings settings;
    QtTimer timerPCComm{0};
    QtTimer timer1{300};
    QtFileDialogs files;
    QtWindowTimers timers;
    // Members are destroyed in reverse order, so these three go before the clock, dialogs and
    // timers declared above them.
    std::unique_ptr<QtSerialBackend> backend;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<frmMain> window;
};

TEST_F(EndToEndTest, OpenReadTheTemperatureAndSeeBothLines) {
    auto* ports = get<QComboBox>("ComboPort");
    ASSERT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->itemText(0), QStringLiteral("COM3"));
    EXPECT_EQ(ports->itemData(0, Qt::ToolTipRole).toString(), sim.link());

    pick(ports, QStringLiteral("COM3"));
    pick(get<QComboBox>("Combt"), QStringLiteral("9600"));
    click(get<QPushButton>("cmdOpenPort"));
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join('|').toStdString();
    ASSERT_TRUE(backend->isOpen(3));
    EXPECT_FALSE(get<QPushButton>("cmdOpenPort")->isEnabled());
    EXPECT_TRUE(get<QPushButton>("cmdClosePort")->isEnabled());

    // Selecting the old text first makes the typed digit replace it.
    get<QLineEdit>("Slaveaddr")->selectAll();
    QTest::keyClicks(get<QLineEdit>("Slaveaddr"), QStringLiteral("1"));
    click(get<QPushButton>("Command8"));
    // The frame is address 1, function 3, register 0, count 1, then the CRC with its low byte
    // first.
    EXPECT_TRUE(monitor().contains(QStringLiteral("发送: \n01 03 00 00 00 01 84 0A\n")))
        << monitor().toStdString();
    ASSERT_TRUE(waitForReplies(1)) << monitor().toStdString() << sim.output().toStdString();

    const QString reply = lastReply();
    const auto bytes = GetByteArrForHexString(reply, QStringLiteral(" "));
    ASSERT_TRUE(bytes.has_value()) << reply.toStdString();
    // Address, function, byte count, two data bytes and two CRC bytes make seven.
    ASSERT_EQ(bytes->size(), 7u) << reply.toStdString();
    EXPECT_EQ((*bytes)[0], 0x01);
    EXPECT_EQ((*bytes)[1], 0x03);
    EXPECT_EQ((*bytes)[2], 0x02);
    EXPECT_TRUE(CheckCRC(*bytes, 7));
    // The box shows the reply's value in degrees.
    const double tenths = std::int16_t(((*bytes)[3] << 8) | (*bytes)[4]);
    // The data bytes are joined high byte first as a signed number: 00 FD is 253 and shows as
    // 25.3, FF 9C is -100 and shows as -10. A text that fails to parse gives 0, which could pass
    // for a real reading, hence the flag.
    bool ok = false;
    EXPECT_DOUBLE_EQ(get<QLineEdit>("CH1")->text().toDouble(&ok), tenths / 10);
    EXPECT_TRUE(ok);

    // A second request of another kind on the same open port: the station address.
    click(get<QPushButton>("Command20"));
    ASSERT_TRUE(waitForReplies(2)) << monitor().toStdString();
    EXPECT_TRUE(monitor().contains(QStringLiteral("发送: \n01 03 00 01 00 01 D5 CA\n")));
    // Data bytes 00 01 are the station address 1, which the edit box then shows in decimal.
    EXPECT_EQ(lastReply(), QStringLiteral("01 03 02 00 01 79 84"));
    EXPECT_EQ(get<QLineEdit>("fhGPRSaddr")->text(), QStringLiteral("1"));

    click(get<QPushButton>("cmdClosePort"));
    EXPECT_FALSE(backend->isOpen(3));
    EXPECT_TRUE(get<QPushButton>("cmdOpenPort")->isEnabled());
}

}  // namespace
}  // namespace tqm::testing
