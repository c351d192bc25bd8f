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
    // Each read looks at the file again (the window sees what the simulator lists while it
    // runs), unless `follow` is Once: a command that ends in a moment reads the file at its
    // start and otherwise only its own writes.
    enum class Follow { EveryRead, Once };
    explicit QtSettingsStore(const QString& appName, Follow follow = Follow::EveryRead)
        : settings_(appName, QString()), follow_(follow) {}
    QString GetSetting(const QString& section, const QString& key,
                       const QString& deflt) const override;
    void SaveSetting(const QString& section, const QString& key, const QString& value) override;
    void DeleteSetting(const QString& section, const QString& key) override;
    // Other processes (the simulator) may have changed the store since it was opened.
    void Reload() { settings_.sync(); }

  private:
    mutable QSettings settings_;
    Follow follow_;
};

// The file behind QtSettingsStore(appName) on this system (~/.config/<appName>.conf on Linux).
QString SettingsFilePath(const QString& appName);
// Why the store of `appName` cannot be used, or empty when it can: a file that is there but is
// not a regular file (a FIFO would block the first read for ever, a folder reads as nothing).
// Checked before the store is opened, since QSettings reads its file as it is made.
QString SettingsFileProblem(const QString& appName);

// The application name of the tool's settings store: the executable's file name.
inline constexpr const char* kToolAppName = "tqm8lk";

}  // namespace tqm
