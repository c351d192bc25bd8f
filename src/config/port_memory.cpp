/*
 * Builds the load and save callbacks that keep a port registry's numbers and device identities in
 * the settings store.
 */
#include "config/port_memory.h"

namespace tqm {

namespace {

QString KeyOf(int number) {
    return QStringLiteral("COM%1").arg(number);
}

}  // namespace

PortRegistry::Memory RememberedPortsIn(SettingsStore& store) {
    const QString section = QString::fromLatin1(kRememberedPortsSection);
    PortRegistry::Memory m;
    // Both callbacks hold the store by reference, so it must outlive the returned Memory.
    m.load = [&store, section] {
        QMap<int, QString> numbers;
        for (int n = 1; n <= PortRegistry::kMaxPorts; ++n) {
            const QString identity = store.GetSetting(section, KeyOf(n), QString()).trimmed();
            if (!identity.isEmpty())
                numbers.insert(n, identity);
        }
        return numbers;
    };
    m.save = [&store, section](int number, const QString& identity) {
        // Load skips blank values, so removing the key reads back the same as an empty identity.
        if (identity.isEmpty())
            store.DeleteSetting(section, KeyOf(number));
        else
            store.SaveSetting(section, KeyOf(number), identity);
    };
    return m;
}

}  // namespace tqm
