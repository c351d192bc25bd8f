// The settings file as people write it by hand: a value with a comma, quoted or not, is read back
// whole, not as nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settings/qt_settings_store.h"

namespace tqm::testing {
namespace {

TEST(QtSettingsStore, AValueWithACommaIsReadWhole) {
    QTemporaryDir config;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    {
        QFile f(SettingsFilePath(QStringLiteral("tqm8lk-test")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "[Calibration]\n"
            "Address=No. 8 Road, Suzhou\n"
            "Quoted=\"No. 8 Road, Suzhou\"\n"
            "Plain=Lab 1\n");
    }
    const QtSettingsStore store(QStringLiteral("tqm8lk-test"));
    EXPECT_EQ(store.GetSetting("Calibration", "Address", "?"),
              QStringLiteral("No. 8 Road, Suzhou"));
    EXPECT_EQ(store.GetSetting("Calibration", "Quoted", "?"), QStringLiteral("No. 8 Road, Suzhou"));
    EXPECT_EQ(store.GetSetting("Calibration", "Plain", "?"), QStringLiteral("Lab 1"));
    EXPECT_EQ(store.GetSetting("Calibration", "Missing", "?"), QStringLiteral("?"));
    qputenv("XDG_CONFIG_HOME", old);
}

}  // namespace
}  // namespace tqm::testing
