/*
 * Pins down how a set of device paths becomes a stable set of COM numbers. Discovered paths are
 * first ordered, then laid into the numbers that explicit entries leave free, and a textual key is
 * turned back into a number by a separate parser. The functions are called with plain values, so
 * no device has to exist.
 */
#include "serial/port_numbering.h"

#include <gtest/gtest.h>

namespace tqm {
namespace {

TEST(OrderSystemPorts, UsbAdaptersFirstOnBoardLastNumbersAsNumbers) {
    // Nine paths go in and eight come out, because the doubled /dev/ttyUSB2 is kept once.
    const QStringList found{"/dev/ttyS1",   "/dev/ttyS0",   "/dev/ttyUSB10",
                            "/dev/ttyUSB2", "/dev/ttyACM0", "/dev/ttyAMA0",
                            "/dev/ttyS10",  "/dev/ttyS2",   "/dev/ttyUSB2"};
    EXPECT_EQ(OrderSystemPorts(found),
              (QStringList{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyAMA0",
                           "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS10"}));
}

TEST(OrderSystemPorts, SameSetGivesSameOrderWhateverTheDiscoveryOrder) {
    // No rank is fixed for rfcomm0 here, just that the input order has no influence.
    QStringList a{"/dev/ttyS3", "/dev/ttyUSB0", "/dev/rfcomm0", "/dev/ttyACM1"};
    QStringList b = a;
    std::reverse(b.begin(), b.end());
    EXPECT_EQ(OrderSystemPorts(a), OrderSystemPorts(b));
}

TEST(AssignPortNumbers, ExplicitEntriesKeepTheirNumbersSystemPortsFillTheGaps) {
    // /dev/ttyUSB2 is both explicit and discovered; it stays at 5 and gets no second number, so
    // the rest take 1, 3, 4 and then 6.
    const QMap<int, QString> explicitPorts{{2, "/tmp/tqm8lk-sim"}, {5, "/dev/ttyUSB2"}};
    const QStringList system{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyS0",
                             "/dev/ttyS1"};
    const QMap<int, QString> expected{{1, "/dev/ttyACM0"},  {2, "/tmp/tqm8lk-sim"},
                                      {3, "/dev/ttyUSB10"}, {4, "/dev/ttyS0"},
                                      {5, "/dev/ttyUSB2"},  {6, "/dev/ttyS1"}};
    EXPECT_EQ(AssignPortNumbers(explicitPorts, system), expected);
}

TEST(AssignPortNumbers, OnlyExplicitWhenSystemPortsAreOffAndBadEntriesIgnored) {
    const QMap<int, QString> explicitPorts{{0, "/dev/a"}, {-3, "/dev/b"}, {7, ""}, {9, "/dev/c"}};
    EXPECT_EQ(AssignPortNumbers(explicitPorts, {}), (QMap<int, QString>{{9, "/dev/c"}}));
}

TEST(PortNumberOfKey, Table) {
    // Zero means no port number. Outer blanks and letter case are tolerated, but a sign, a leading
    // zero or a seventh digit is not.
    const std::pair<const char*, int> cases[] = {
        {"COM1", 1},  {"COM100", 100}, {"com7", 7},           {" COM3 ", 3},
        {"COM0", 0},  {"COM", 0},      {"COM-1", 0},          {"COM1a", 0},
        {"LPT1", 0},  {"", 0},         {"COM999999", 999999}, {"COM1000000", 0},
        {"COM01", 0}, {"C0M1", 0},     {"COM+1", 0},          {"XCOM1", 0},
        {"COM 1", 0}, {"cOm42", 42},
    };
    for (const auto& [key, n] : cases)
        EXPECT_EQ(PortNumberOfKey(QString::fromLatin1(key)), n) << key;
    // Digits of other scripts are no port number.
    EXPECT_EQ(PortNumberOfKey(QStringLiteral("COM\u0661")), 0);
}

}  // namespace
}  // namespace tqm
