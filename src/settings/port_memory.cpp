/*
 * Builds the load and save callbacks through which a port registry keeps its numbers in a settings
 * store. A number's record is spread over three keys, and the one holding the identity decides
 * whether the record exists. Both callbacks hold the store by reference, so it must outlive the
 * returned Memory.
 */
#include "settings/port_memory.h"

namespace tqm {

namespace {

QString KeyOf(int number) {
    return QStringLiteral("COM%1").arg(number);
}
QString PlaceKeyOf(int number) {
    return KeyOf(number) + QStringLiteral(".place");
}
QString SeenKeyOf(int number) {
    return KeyOf(number) + QStringLiteral(".seen");
}

}  // namespace

PortRegistry::Memory RememberedPortsIn(SettingsStore& store) {
    const QString section = QString::fromLatin1(kRememberedPortsSection);
    PortRegistry::Memory m;
    m.load = [&store, section] {
        QMap<int, PortRegistry::Held> numbers;
        // The store interface cannot list its keys, so every possible number is asked for by name.
        for (int n = 1; n <= PortRegistry::kMaxPorts; ++n) {
            PortRegistry::Held h;
            h.identity = store.GetSetting(section, KeyOf(n), QString()).trimmed();
            if (h.identity.isEmpty())
                continue;
            // A memory written before places and ages were kept has neither: no place, and
            // gone longest of all.
            h.place = store.GetSetting(section, PlaceKeyOf(n), QString()).trimmed();
            // Missing or unreadable text converts to 0, the lowest count.
            h.seen = store.GetSetting(section, SeenKeyOf(n), QString()).trimmed().toULongLong();
            numbers.insert(n, h);
        }
        return numbers;
    };
    m.save = [&store, section](int number, const PortRegistry::Held& h) {
        // An empty identity means the number is given up: all three keys go.
        if (h.identity.isEmpty()) {
            store.DeleteSetting(section, KeyOf(number));
            store.DeleteSetting(section, PlaceKeyOf(number));
            store.DeleteSetting(section, SeenKeyOf(number));
            return;
        }
        store.SaveSetting(section, KeyOf(number), h.identity);
        // Removing the key keeps an earlier device's place from being loaded with this identity.
        if (h.place.isEmpty())
            store.DeleteSetting(section, PlaceKeyOf(number));
        else
            store.SaveSetting(section, PlaceKeyOf(number), h.place);
        store.SaveSetting(section, SeenKeyOf(number), QString::number(h.seen));
    };
    return m;
}

}  // namespace tqm
