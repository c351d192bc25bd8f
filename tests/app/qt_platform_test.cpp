#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include "app/platform/qt_dialogs.h"
#include "app/platform/qt_platform.h"
#include "window/network_ports.h"

namespace tqm::testing {
namespace {

// What a message box showed, read while it is open, then closed with OK.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

SeenBox ShowAndRead(Dialogs::Icon icon, const QString& text, const QString& title) {
    SeenBox seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.seen = true;
        box->button(QMessageBox::Ok)->click();
    });
    QtDialogs().Show(icon, text, title);
    return seen;
}

TEST(QtDialogsTest, IconTextAndTitle) {
    const SeenBox warn = ShowAndRead(Dialogs::Icon::Information, "未发现串口!", "警告");
    ASSERT_TRUE(warn.seen);
    EXPECT_EQ(warn.title, QStringLiteral("警告"));
    EXPECT_EQ(warn.text, QStringLiteral("未发现串口!"));
    EXPECT_EQ(warn.icon, QMessageBox::Information);

    // No title of its own: the application's title. Lines broken with CR LF show as lines.
    const SeenBox failed =
        ShowAndRead(Dialogs::Icon::Warning, "串口打开失败!\r\nPermission denied", QString());
    ASSERT_TRUE(failed.seen);
    EXPECT_EQ(failed.title, QStringLiteral("TQM8LK 调试软件"));
    EXPECT_EQ(failed.text, QStringLiteral("串口打开失败!\nPermission denied"));
    EXPECT_EQ(failed.icon, QMessageBox::Warning);

    const SeenBox plain = ShowAndRead(Dialogs::Icon::None, "复位成功", QString());
    ASSERT_TRUE(plain.seen);
    EXPECT_EQ(plain.icon, QMessageBox::NoIcon);
}

TEST(ListedPortsTest, ReadsTheNumberedDevicesOfThePortsSection) {
    const QString app = QStringLiteral("tqm8lk-listed-ports-test");
    {
        QSettings store(app, QString());
        store.remove(QString());
        store.setValue("Ports/COM3", "/dev/pts/7");
        store.setValue("Ports/COM12", " /tmp/sim/ttyTQM ");
        store.setValue("Ports/COM0", "/dev/pts/1");    // no such number
        store.setValue("Ports/serial", "/dev/pts/2");  // not a port key
        store.setValue("Ports/COM5", "");              // no device
        store.setValue("Config/ComPort", "1");
    }
    const QMap<int, QString> expected{{3, "/dev/pts/7"}, {12, "/tmp/sim/ttyTQM"}};
    EXPECT_EQ(ListedPorts(app), expected);
    EXPECT_TRUE(ListedPorts(QStringLiteral("tqm8lk-no-such-store")).isEmpty());
}

// The 100 look-ups of one port enumeration share one reading of the store; a reading that has
// aged is done again, so a port listed meanwhile is found.
TEST(ListedPortsTest, CacheReadsTheStoreAgainOnlyOnceItsReadingHasAged) {
    const QString app = QStringLiteral("tqm8lk-listed-ports-cache-test");
    const auto list = [&app](const QString& device) {
        QSettings store(app, QString());
        store.remove(QString());
        store.setValue("Ports/COM1", device);
    };
    list("/dev/pts/7");
    ListedPortsCache held(app, 60 * 60 * 1000);
    ListedPortsCache aged(app, 0);
    EXPECT_EQ(held.get().value(1), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(aged.get().value(1), QStringLiteral("/dev/pts/7"));
    list("/dev/pts/9");
    EXPECT_EQ(held.get().value(1), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(aged.get().value(1), QStringLiteral("/dev/pts/9"));
    QSettings(app, QString()).remove(QString());
}

TEST(ListedPortsTest, OnlyListedPortsIsOnForOneOnly) {
    const QByteArray saved = qgetenv(kOnlyListedPortsVariable);
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}};
    for (const auto& c : cases) {
        qputenv(kOnlyListedPortsVariable, c.value);
        EXPECT_EQ(OnlyListedPorts(), c.on) << c.value;
    }
    qunsetenv(kOnlyListedPortsVariable);
    EXPECT_FALSE(OnlyListedPorts());
    if (!saved.isNull())
        qputenv(kOnlyListedPortsVariable, saved);
}

// The program's platform in listed-ports mode: the tool's own store names a pty of this test
// as COM5, and that is the only port there is.
TEST(QtPlatformTest, ListedPortsModeSeesOnlyTheListedDevice) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    {
        QSettings store(QString::fromLatin1(kToolAppName), QString());
        store.remove(QStringLiteral("Ports"));
        store.setValue("Ports/COM5", QString::fromLocal8Bit(name));
    }
    qputenv(kOnlyListedPortsVariable, "1");
    ASSERT_TRUE(OnlyListedPorts());  // otherwise the back-end would enumerate system ports
    {
        QtPlatform real;
        Platform& p = real.platform();
        EXPECT_EQ(p.sio.sio_devicePath(5), QString::fromLocal8Bit(name));
        EXPECT_TRUE(p.sio.sio_devicePath(1).isEmpty());
        EXPECT_EQ(p.sio.sio_open(5), 0);
        EXPECT_EQ(p.sio.sio_close(5), 0);
        EXPECT_NE(p.sio.sio_open(1), 0);
        EXPECT_EQ(p.Timer1.interval(), 300);
        EXPECT_FALSE(p.Timer1.enabled());
        EXPECT_EQ(real.splashTimer().interval(), 100);
        EXPECT_FALSE(real.splashTimer().enabled());
        // The settings store is the executable's.
        p.settings.SaveSetting("Config", "Baudrate", "7");
        EXPECT_EQ(QSettings(ExecutableName(), QString()).value("Config/Baudrate").toString(),
                  QStringLiteral("7"));
    }
    qunsetenv(kOnlyListedPortsVariable);
    {
        QSettings store(QString::fromLatin1(kToolAppName), QString());
        store.remove(QStringLiteral("Ports"));
    }
    close(slave);
    close(master);
}

// A network line added in the window's dialog opens under its number at once, not at the port
// registry's next look at the settings; one removed no longer does.
TEST(QtPlatformTest, ANetworkLineAddedOrRemovedIsTheBackEndsAtOnce) {
    qputenv(kOnlyListedPortsVariable, "1");
    {
        QtPlatform real;
        Platform& p = real.platform();
        NetworkPorts lines(p.settings, p.sio);
        QString why;
        const auto added =
            lines.Add({NetworkAddress::Kind::RawTcp, "127.0.0.1", "1", "loopback"}, why);
        ASSERT_TRUE(added) << why.toStdString();
        EXPECT_EQ(p.sio.sio_devicePath(added->number), QStringLiteral("tcp://127.0.0.1:1"));
        EXPECT_TRUE(lines.Remove(added->number));
        EXPECT_TRUE(p.sio.sio_devicePath(added->number).isEmpty());
        p.settings.DeleteSetting("Ports", QStringLiteral("COM%1").arg(added->number));
    }
    qunsetenv(kOnlyListedPortsVariable);
}

}  // namespace
}  // namespace tqm::testing
