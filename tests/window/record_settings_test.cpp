// Where the records go and whose they are, from the settings' [Records].
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QSysInfo>

#include "settings/record_settings.h"
#include "support/fakes.h"

namespace tqm::testing {
namespace {

// Starts from a store with no [Records] keys, so each value checked below is a fallback.
TEST(RecordSettingsTest, DefaultsKeepThemInTheDataFolderUnderThisMachinesName) {
    MemorySettings settings;
    // Set before the load because the operator falls back to USER; the variable stays set for the
    // rest of the process.
    qputenv("USER", "zhang");
    const RecordSettings s = LoadRecordSettings(settings);
    EXPECT_EQ(s.store.localPath,
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  "/tqm8lk/records.sqlite");
    EXPECT_FALSE(s.store.UsesServer());
    EXPECT_EQ(s.store.serverPort, 5432);
    EXPECT_EQ(s.store.database, "tqm8lk");
    EXPECT_EQ(s.store.user, "");
    // Compared with the same Qt call, so the expectation holds on whatever machine runs the test.
    EXPECT_EQ(s.station, QSysInfo::machineHostName());
    EXPECT_EQ(s.operatorName, "zhang");
}

TEST(RecordSettingsTest, ReadsEveryKeyAndMendsABadPort) {
    struct Case {
        const char* port;
        int want;
    };
    // 0 and 65536 lie just outside the range of TCP ports, "x" and "" are not numbers; all four
    // give the default 5432, while 6543 is kept.
    const Case ports[] = {{"6543", 6543}, {"0", 5432}, {"65536", 5432}, {"x", 5432}, {"", 5432}};
    for (const Case& c : ports) {
        MemorySettings settings;
        // The blanks around the host must be gone after loading: " db.line.example " becomes
        // "db.line.example".
        settings.SaveSetting("Records", "Server", " db.line.example ");
        settings.SaveSetting("Records", "Port", c.port);
        settings.SaveSetting("Records", "Database", "plant");
        settings.SaveSetting("Records", "User", "line1");
        settings.SaveSetting("Records", "Station", "Station 4");
        settings.SaveSetting("Records", "Operator", "李");
        settings.SaveSetting("Records", "File", "/srv/line/records.sqlite");
        const RecordSettings s = LoadRecordSettings(settings);
        EXPECT_EQ(s.store.serverHost, "db.line.example");
        EXPECT_TRUE(s.store.UsesServer());
        EXPECT_EQ(s.store.serverPort, c.want) << c.port;
        EXPECT_EQ(s.store.database, "plant");
        EXPECT_EQ(s.store.user, "line1");
        EXPECT_EQ(s.station, "Station 4");
        EXPECT_EQ(s.operatorName, "李");
        // A File key replaces the default path even when a server is configured.
        EXPECT_EQ(s.store.localPath, "/srv/line/records.sqlite");
    }
}

}  // namespace
}  // namespace tqm::testing
