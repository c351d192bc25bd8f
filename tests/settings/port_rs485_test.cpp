// RS-485 direction control chosen per port in the settings.
#include <gtest/gtest.h>

#include "settings/port_rs485.h"
#include "tests/support/fakes.h"

namespace tqm::testing {
namespace {

// The entry is keyed by port, RS485/COM3 for port 3, so port 4 stays off whatever port 3 holds.
// The on words match in mixed case and with blanks around them, as " On " shows; an empty value
// counts as off, like a missing entry.
TEST(PortRs485, OffUnlessThePortsEntryTurnsItOn) {
    MemorySettings s;
    EXPECT_FALSE(Rs485ForPort(s, 3));
    for (const char* on : {"1", "true", " On ", "YES"}) {
        s.values[QStringLiteral("RS485/COM3")] = QString::fromLatin1(on);
        EXPECT_TRUE(Rs485ForPort(s, 3)) << on;
        EXPECT_FALSE(Rs485ForPort(s, 4)) << "another port";
    }
    for (const char* off : {"0", "false", "off", ""}) {
        s.values[QStringLiteral("RS485/COM3")] = QString::fromLatin1(off);
        EXPECT_FALSE(Rs485ForPort(s, 3)) << off;
    }
}

// Turning it off removes the key instead of storing a "0", so the absent entry alone must read as
// off.
TEST(PortRs485, SetAndClearedAsTheSettingsFileShowsIt) {
    MemorySettings s;
    SetRs485ForPort(s, 7, true);
    EXPECT_EQ(s.values.value(QStringLiteral("RS485/COM7")), QStringLiteral("1"));
    EXPECT_TRUE(Rs485ForPort(s, 7));
    SetRs485ForPort(s, 7, false);
    EXPECT_FALSE(s.values.contains(QStringLiteral("RS485/COM7")));
    EXPECT_FALSE(Rs485ForPort(s, 7));
}

}  // namespace
}  // namespace tqm::testing
