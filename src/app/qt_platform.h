#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <memory>
#include <utility>

#include "app/mod_open_file.h"
#include "app/qt_dialogs.h"
#include "config/platform.h"
#include "config/qt_settings_store.h"
#include "serial/port_registry.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "serial/qt_timer.h"
#include "serial/system_device_watcher.h"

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

// The application name of the settings store: the executable's file name without extension.
QString ExecutableName();

// The program's platform: QSerialPort back-end, Qt timers, the monotonic clock, the event
// loop, message boxes, the settings store and the desktop's link handler.
class QtPlatform {
  public:
    QtPlatform();
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    Platform& platform() { return platform_; }
    Timer& splashTimer() { return splashTimer_; }
    DocumentOpener& opener() { return opener_; }

    PortRegistry& ports() { return registry_; }
    SystemDeviceWatcher& devices() { return *watcher_; }

  private:
    PortRegistry* PortsToFollow();

    ListedPortsCache listedPorts_;
    QtSettingsStore settings_;
    QtTimer deviceTimer_;
    std::unique_ptr<SystemDeviceWatcher> watcher_;
    PortRegistry registry_;
    QtSerialBackend serial_;
    QtTickClock clock_;
    QtEventPump pump_;
    QtDialogs dialogs_;
    QtTimer timerPCComm_;
    QtTimer timer1_;
    QtTimer splashTimer_;
    DesktopDocumentOpener opener_;
    Platform platform_;
};

}  // namespace tqm
