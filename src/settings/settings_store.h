#pragma once

#include <QString>

namespace tqm {

// Per-user settings: a text value by section and key, for this application.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual QString GetSetting(const QString& section, const QString& key,
                               const QString& deflt) const = 0;
    virtual void SaveSetting(const QString& section, const QString& key, const QString& value) = 0;
    virtual void DeleteSetting(const QString& section, const QString& key) = 0;
};

}  // namespace tqm
