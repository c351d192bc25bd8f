// A USB adapter's latency timer, read from a sysfs tree the test makes in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "serial/adapter_latency.h"

namespace tqm::testing {
namespace {

// Writes latency timer files into a temporary folder laid out like sysfs and checks the
// milliseconds that AdapterLatencyMs finds there for a device name. The table cases share three
// timer files and differ only in the device asked for, while a separate test reaches its tty
// through a symbolic link. The tree's root is handed to the function along with the device. Each
// test builds its own tree, which is deleted when the test ends.
struct Sysfs {
    QTemporaryDir dir;
    QString root() const { return dir.filePath(QStringLiteral("sys")); }
    // Makes the folders first, because opening a QFile does not create them. The return type must
    // stay void: ASSERT_TRUE leaves the function with a plain return.
    void timer(const QString& tty, const QByteArray& text) {
        const QString folder = root() + QStringLiteral("/bus/usb-serial/devices/") + tty;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("/latency_timer"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

struct LatencyCase {
    const char* name;
    const char* device;
    // Empty means that no latency is reported, which is not the same as 0.
    std::optional<int> ms;
};

class AdapterLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(AdapterLatency, IsTheTimerOfTheDevicesTtyWhereSysfsHasOne) {
    Sysfs sys;
    ASSERT_TRUE(sys.dir.isValid());
    sys.timer(QStringLiteral("ttyUSB0"), "16\n");  // FTDI's default
    sys.timer(QStringLiteral("ttyUSB1"), "1\n");   // lowered by a udev rule
    sys.timer(QStringLiteral("ttyUSB2"), "garbage\n");
    EXPECT_EQ(AdapterLatencyMs(QString::fromUtf8(GetParam().device), sys.root()), GetParam().ms);
}

const LatencyCase kLatencies[] = {
    {"ftdi_default", "/dev/ttyUSB0", 16},
    {"lowered", "/dev/ttyUSB1", 1},
    {"unreadable_value", "/dev/ttyUSB2", std::nullopt},
    {"no_timer_in_sysfs", "/dev/ttyUSB9", std::nullopt},
    {"on_board_port", "/dev/ttyS0", std::nullopt},
    {"pseudo_terminal", "/dev/pts/7", std::nullopt},
    {"no_device", "", std::nullopt},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AdapterLatency, ::testing::ValuesIn(kLatencies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdapterLatency, ALinkIsFollowedToTheTtyItNames) {
    Sysfs sys;
    sys.timer(QStringLiteral("ttyUSB3"), "4\n");
    // As /dev/serial/by-id/usb-FTDI_... links to ../../ttyUSB3.
    const QString dev = sys.dir.filePath(QStringLiteral("dev"));
    ASSERT_TRUE(QDir().mkpath(dev + QStringLiteral("/serial/by-id")));
    QFile tty(dev + QStringLiteral("/ttyUSB3"));
    ASSERT_TRUE(tty.open(QIODevice::WriteOnly));
    tty.close();
    const QString link = dev + QStringLiteral("/serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0");
    ASSERT_TRUE(QFile::link(dev + QStringLiteral("/ttyUSB3"), link));
    // The link's own file name has no folder in the tree, so 4 can only come from ttyUSB3, its
    // target.
    EXPECT_EQ(AdapterLatencyMs(link, sys.root()), 4);
}

}  // namespace
}  // namespace tqm::testing
