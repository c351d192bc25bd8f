#include "app/qt_platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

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
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QString::fromLatin1(kToolAppName) : name;
}

QtPlatform::QtPlatform()
    : listedPorts_(QString::fromLatin1(kToolAppName)),
      serial_([this] { return listedPorts_.get(); }, !OnlyListedPorts()),
      settings_(ExecutableName()),
      timerPCComm_(0),
      timer1_(300),
      splashTimer_(100),
      platform_{serial_, clock_, pump_, dialogs_, settings_, timerPCComm_, timer1_} {}

}  // namespace tqm
