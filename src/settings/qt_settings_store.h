#pragma once

#include <QSettings>
#include <QString>

#include "settings/settings_store.h"

namespace tqm {

// The per-user settings store of an application: QSettings(appName, QString()), which on Linux
// is ~/.config/<appName>.conf and on Windows the registry key HKCU\Software\<appName>. The tool
// and the simulator (which lists its port there) open the same store by the same name.
class QtSettingsStore : public SettingsStore {
  public:
    explicit QtSettingsStore(const QString& appName) : settings_(appName, QString()) {}
    QString GetSetting(const QString& section, const QString& key,
                       const QString& deflt) const override;
    void SaveSetting(const QString& section, const QString& key, const QString& value) override;
    void DeleteSetting(const QString& section, const QString& key) override;
    // Other processes (the simulator) may have changed the store since it was opened.
    void Reload() { settings_.sync(); }

  private:
    mutable QSettings settings_;
};

// The application name of the tool's settings store: the executable's file name.
inline constexpr const char* kToolAppName = "tqm8lk";

}  // namespace tqm
