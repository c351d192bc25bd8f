#include "settings/system_ports.h"

#include <QSettings>

#include "serial/port_numbering.h"
#include "settings/port_memory.h"

namespace tqm {

QMap<int, QString> ListedPorts(const QString& appName) {
    QMap<int, QString> ports;
    QSettings store(appName, QString());
    store.beginGroup(QStringLiteral("Ports"));
    const QStringList keys = store.childKeys();
    for (const QString& key : keys) {
        const int number = PortNumberOfKey(key);
        const QString device = store.value(key).toString().trimmed();
        if (number > 0 && !device.isEmpty())
            ports.insert(number, device);
    }
    return ports;
}

bool OnlyListedPorts() {
    return qEnvironmentVariableIntValue(kOnlyListedPortsVariable) == 1;
}

QMap<int, QString> ListedPortsCache::get() {
    if (!age_.isValid() || age_.elapsed() >= maxAgeMs_) {
        ports_ = ListedPorts(appName_);
        age_.start();
    }
    return ports_;
}

namespace {

// The listed ports' paths are looked at in either mode; the system's devices only when they
// may be listed.
SystemDeviceWatcher::Options WatchOptions(ListedPortsCache& listed) {
    SystemDeviceWatcher::Options o;
    o.listedPaths = [&listed] { return listed.get().values(); };
    o.useSystemPorts = !OnlyListedPorts();
    return o;
}

}  // namespace

SystemPorts::SystemPorts(const QString& listedApp, SettingsStore& memory)
    : listed_(listedApp),
      slowTimer_(SystemDeviceWatcher::kSlowCheckMs),
      watcher_(std::make_unique<SystemDeviceWatcher>(WatchOptions(listed_), slowTimer_)),
      registry_([this] { return listed_.get(); }, RememberedPortsIn(memory)) {
    // The numbers of the devices there at start, before anyone lists them; from then on every
    // change the watcher reports.
    registry_.Follow(*watcher_);
}

}  // namespace tqm
