#include "app/qt_platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include "config/port_memory.h"
#include "serial/port_numbering.h"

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

PortRegistry* QtPlatform::PortsToFollow() {
#ifdef Q_OS_WIN
    // A number is the system's own COMn there: nothing to follow by device.
    return nullptr;
#else
    return &registry_;
#endif
}

QMap<int, QString> ListedPortsCache::get() {
    if (!age_.isValid() || age_.elapsed() >= maxAgeMs_) {
        ports_ = ListedPorts(appName_);
        age_.start();
    }
    return ports_;
}

bool OnlyListedPorts() {
    return qEnvironmentVariableIntValue(kOnlyListedPortsVariable) == 1;
}

QString ExecutableName() {
    // Drops only the last suffix: tool.1.exe gives tool.1.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QString::fromLatin1(kToolAppName) : name;
}

QtPlatform::QtPlatform()
    : listedPorts_(QString::fromLatin1(kToolAppName)),
      settings_(ExecutableName()),
      deviceTimer_(SystemDeviceWatcher::kSlowCheckMs),
      watcher_(std::make_unique<SystemDeviceWatcher>(WatchOptions(listedPorts_), deviceTimer_)),
      registry_([this] { return listedPorts_.get(); }, RememberedPortsIn(settings_)),
      serial_([this] { return registry_.PortMap(); }),
      timerPCComm_(0),
      timer1_(300),
      splashTimer_(100),
      platform_{serial_,   clock_,       pump_,   dialogs_,
                settings_, timerPCComm_, timer1_, PortsToFollow()} {
    // The numbers of the devices there at start, before the window lists them; from then on
    // every change the watcher reports.
    registry_.Follow(*watcher_);
}

}  // namespace tqm
