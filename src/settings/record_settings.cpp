/*
 * Gathers the record store's connection values and the station and operator names from one
 * settings section. Each value is trimmed, and those that cannot be left blank are replaced by a
 * default.
 */
#include "settings/record_settings.h"

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

namespace tqm {

namespace {

const QString kSection = QStringLiteral("Records");
constexpr int kDefaultPort = 5432;

// The data folder by the tool's name, so that tqm8lk-cli and the window share one file.
QString LocalFile() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (data.isEmpty() ? QDir::homePath() : data) + QStringLiteral("/tqm8lk/records.sqlite");
}

QString LoginName() {
    // USER is the usual variable on Unix, USERNAME on Windows.
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("USERNAME") : user;
}

}  // namespace

RecordSettings LoadRecordSettings(const SettingsStore& settings) {
    auto get = [&settings](const char* key, const QString& deflt) {
        // The default stands in for an absent key; a key that is there but blank can still come
        // back empty, hence the second checks on File and Database below.
        return settings.GetSetting(kSection, QLatin1String(key), deflt).trimmed();
    };
    RecordSettings s;
    s.store.localPath = get("File", QString());
    if (s.store.localPath.isEmpty())
        s.store.localPath = LocalFile();
    s.store.serverHost = get("Server", QString());
    bool ok = false;
    const int port = get("Port", QString::number(kDefaultPort)).toInt(&ok);
    // Text that is no number, or one outside 1 to 65535 such as "70000", gives 5432.
    s.store.serverPort = ok && port > 0 && port <= 65535 ? port : kDefaultPort;
    s.store.database = get("Database", QStringLiteral("tqm8lk"));
    if (s.store.database.isEmpty())
        s.store.database = QStringLiteral("tqm8lk");
    s.store.user = get("User", QString());
    s.station = get("Station", QSysInfo::machineHostName());
    s.operatorName = get("Operator", LoginName());
    return s;
}

}  // namespace tqm
