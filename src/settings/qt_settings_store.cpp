/*
 * Maps section and key to the QSettings path "section/key", syncing before each read to see other
 * processes' changes and after each write to pass its own on.
 */
#include "settings/qt_settings_store.h"

namespace tqm {

QString QtSettingsStore::GetSetting(const QString& section, const QString& key,
                                    const QString& deflt) const {
    settings_.sync();
    const QVariant v = settings_.value(section + "/" + key);
    // A key stored with empty text is valid, so deflt is not used for it.
    return v.isValid() ? v.toString() : deflt;
}

void QtSettingsStore::SaveSetting(const QString& section, const QString& key,
                                  const QString& value) {
    settings_.setValue(section + "/" + key, value);
    settings_.sync();
}

void QtSettingsStore::DeleteSetting(const QString& section, const QString& key) {
    settings_.remove(section + "/" + key);
    settings_.sync();
}

}  // namespace tqm
