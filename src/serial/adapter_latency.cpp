/*
 * Resolves a device path to its tty name and reads that tty's latency_timer under the sysfs root;
 * a step that fails gives nullopt.
 */
#include "serial/adapter_latency.h"

#include <QFile>
#include <QFileInfo>

namespace tqm {

std::optional<int> AdapterLatencyMs(const QString& devicePath, const QString& sysfsRoot) {
    if (devicePath.isEmpty())
        return std::nullopt;
    // A by-id link names the adapter, its target the tty the kernel knows it by.
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    // The canonical path is empty when the device does not exist; the name is then taken from the
    // path as given.
    const QString tty = QFileInfo(canonical.isEmpty() ? devicePath : canonical).fileName();
    if (tty.isEmpty() || tty.contains(QLatin1Char('/')))
        return std::nullopt;
    QFile file(sysfsRoot + QStringLiteral("/bus/usb-serial/devices/") + tty +
               QStringLiteral("/latency_timer"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // Trimming drops the newline: "16\n" gives 16.
    const int ms = QString::fromLatin1(file.read(16)).trimmed().toInt(&ok);
    if (!ok || ms < 0 || ms > 255)
        return std::nullopt;
    return ms;
}

}  // namespace tqm
