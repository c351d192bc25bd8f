#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <memory>
#include <utility>

#include "serial/port_registry.h"
#include "serial/qt_timer.h"
#include "serial/system_device_watcher.h"
#include "settings/settings_store.h"

namespace tqm {

// Set to 1, the tool lists only the ports named in its settings (section "Ports"); the
// system's serial ports are neither listed nor touched. The demo script sets it.
inline constexpr const char* kOnlyListedPortsVariable = "TQM8LK_ONLY_LISTED_PORTS";

// The ports named in the settings store of appName, section "Ports", keys "COMn", values
// device paths. Read afresh at every call: the simulator may add its port while the tool runs.
QMap<int, QString> ListedPorts(const QString& appName);
bool OnlyListedPorts();

// ListedPorts of one store, read again only once the last reading is older than maxAgeMs. The
// device watcher reads it at each of its slow ticks and the port registry right after: one
// reading serves both. A port listed while the tool runs (the simulator's) shows up at the
// first tick after maxAgeMs.
class ListedPortsCache {
  public:
    static constexpr qint64 kMaxAgeMs = 500;

    explicit ListedPortsCache(QString appName, qint64 maxAgeMs = kMaxAgeMs)
        : appName_(std::move(appName)), maxAgeMs_(maxAgeMs) {}
    QMap<int, QString> get();

  private:
    QString appName_;
    qint64 maxAgeMs_;
    QMap<int, QString> ports_;
    QElapsedTimer age_;
};

// The port numbers of the real machine, as the window and the command-line tool both give
// them: the [Ports] entries of listedApp's store, and the system's devices (unless only listed
// ports count) numbered by the registry, remembered in `memory`, followed by the device watcher.
class SystemPorts {
  public:
    SystemPorts(const QString& listedApp, SettingsStore& memory);
    SystemPorts(const SystemPorts&) = delete;
    SystemPorts& operator=(const SystemPorts&) = delete;

    PortRegistry& registry() { return registry_; }
    SystemDeviceWatcher& watcher() { return *watcher_; }

  private:
    ListedPortsCache listed_;
    QtTimer slowTimer_;
    std::unique_ptr<SystemDeviceWatcher> watcher_;
    PortRegistry registry_;
};

}  // namespace tqm
