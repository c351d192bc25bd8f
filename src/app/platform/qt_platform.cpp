#include "app/platform/qt_platform.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "serial/adapter_latency.h"
#include "serial/network_port.h"
#include "settings/port_rs485.h"

namespace tqm {

PortRegistry* QtPlatform::PortsToFollow() {
#ifdef Q_OS_WIN
    // A number is the system's own COMn there: nothing to follow by device.
    return nullptr;
#else
    return &systemPorts_.registry();
#endif
}

// The registry's ports, with the network lines as the settings have them now: one added or
// removed in the window's dialog opens (or no longer does) at once, not at the registry's next
// look at [Ports].
QMap<int, QString> QtPlatform::PortMap() {
    QMap<int, QString> map = systemPorts_.registry().PortMap();
    for (auto it = map.begin(); it != map.end();) {
        if (IsNetworkDevice(it.value()))
            it = map.erase(it);
        else
            ++it;
    }
    // One reading of the window's [Ports] (asked at every open and for every device path).
    const QMap<int, QString> listed = ListedPorts(ExecutableName());
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        if (IsNetworkDevice(it.value()))
            map.insert(it.key(), it.value());
    }
    return map;
}

QString ExecutableName() {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QString::fromLatin1(kToolAppName) : name;
}

QtPlatform::QtPlatform()
    : settings_(ExecutableName()),
      systemPorts_(QString::fromLatin1(kToolAppName), settings_),
      serial_([this] { return PortMap(); }),
      timerPCComm_(0),
      timer1_(300),
      splashTimer_(100),
      platform_{serial_,          clock_,        pump_,          dialogs_,   settings_,
                files_,           timerPCComm_,  timer1_,        trendPoll_, trendRedraw_,
                calibrationPace_, recordsRetry_, PortsToFollow()} {
    platform_.adapterLatencyMs = [](const QString& device) { return AdapterLatencyMs(device); };
    // RS-485 direction control where the settings' [RS485] asks for it for the port.
    serial_.setNetworkLines(LinkedNetworkLines());
    serial_.setRs485Source([this](int port) { return Rs485ForPort(settings_, port); });
}

}  // namespace tqm
