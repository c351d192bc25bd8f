/*
 * Fills a laboratory's details from the settings store, one key at a time. A key that is missing
 * or holds only blanks leaves the field as the caller had it.
 */
#include "calibration/laboratory.h"

#include "settings/settings_store.h"

namespace tqm {

void LoadLaboratory(const SettingsStore& store, Laboratory& into) {
    const QString section = QStringLiteral("Calibration");
    const auto text = [&](const char* key, QString& field) {
        const QString v = store.GetSetting(section, QLatin1String(key), QString()).trimmed();
        if (!v.isEmpty())
            field = v;
    };
    text("Laboratory", into.name);
    text("Address", into.address);
    text("Place", into.place);
    text("Customer", into.customer);
    text("Method", into.method);
    text("Authoriser", into.authoriser);
}

}  // namespace tqm
