#pragma once

#include <QMap>
#include <QString>
#include <memory>
#include <utility>

#include "app/platform/mod_open_file.h"
#include "app/platform/qt_dialogs.h"
#include "app/platform/qt_file_dialogs.h"
#include "serial/port_registry.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "serial/qt_timer.h"
#include "serial/system_device_watcher.h"
#include "settings/qt_settings_store.h"
#include "settings/system_ports.h"
#include "window/platform.h"

namespace tqm {

// The application name of the settings store: the executable's file name without extension.
QString ExecutableName();

// The program's platform: QSerialPort back-end, Qt timers (the main window's and the splash's),
// the monotonic clock, the event loop, message boxes, file dialogs, the settings store and the
// desktop's link handler.
class QtPlatform {
  public:
    QtPlatform();
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    Platform& platform() { return platform_; }
    Timer& splashTimer() { return splashTimer_; }
    DocumentOpener& opener() { return opener_; }

    PortRegistry& ports() { return systemPorts_.registry(); }
    SystemDeviceWatcher& devices() { return systemPorts_.watcher(); }

  private:
    PortRegistry* PortsToFollow();
    QMap<int, QString> PortMap();

    QtSettingsStore settings_;
    SystemPorts systemPorts_;
    QtSerialBackend serial_;
    QtTickClock clock_;
    QtEventPump pump_;
    QtDialogs dialogs_;
    QtFileDialogs files_;
    QtTimer timerPCComm_;
    QtTimer timer1_;
    QtTimer trendPoll_;
    QtTimer trendRedraw_;
    QtTimer calibrationPace_;
    QtTimer recordsRetry_;
    QtTimer splashTimer_;
    DesktopDocumentOpener opener_;
    Platform platform_;
};

}  // namespace tqm
