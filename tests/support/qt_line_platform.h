#pragma once

#include <QMap>
#include <QString>

#include "serial/network_port.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "serial/qt_timer.h"
#include "support/fakes.h"
#include "support/qt_window_timers.h"
#include "window/platform.h"

namespace tqm::testing {

// The main window's platform as the program has it (the QSerialPort back-end, Qt's clock, event
// pump and timers), with the settings in memory, the message boxes recorded and file dialogs that
// answer as told: for the tests that run the window against tqm8lk-sim on a pseudo-terminal.
// The back-end knows only the ports it is given, by default the [Ports] entries of these
// settings, so no system port is touched, not even listed.
struct QtLinePlatform {
    explicit QtLinePlatform(QtSerialBackend::PortMapSource ports = {},
                            FileDialogs* fileDialogs = nullptr)
        : backend(ports ? std::move(ports) : [this] { return ListedPorts(); }),
          platform{backend,
                   clock,
                   pump,
                   dialogs,
                   settings,
                   fileDialogs != nullptr ? *fileDialogs : files,
                   timerPCComm,
                   timer1,
                   timers.trendPoll,
                   timers.trendRedraw,
                   timers.calibrationPace,
                   timers.recordsRetry,
                   nullptr} {
        backend.setNetworkLines(LinkedNetworkLines());
    }
    QtLinePlatform(const QtLinePlatform&) = delete;
    QtLinePlatform& operator=(const QtLinePlatform&) = delete;

    // The one port a test's simulator is listed as.
    static QtSerialBackend::PortMapSource Only(int port, const QString& device) {
        return [port, device] { return QMap<int, QString>{{port, device}}; };
    }

    QMap<int, QString> ListedPorts() const {
        QMap<int, QString> ports;
        for (int n = 1; n <= 100; ++n) {
            const QString device = settings.GetSetting("Ports", QStringLiteral("COM%1").arg(n), {});
            if (!device.isEmpty())
                ports.insert(n, device);
        }
        return ports;
    }

    MemorySettings settings;
    QtSerialBackend backend;
    QtTickClock clock;
    QtEventPump pump;
    RecordingDialogs dialogs;
    QtTimer timerPCComm{0};
    QtTimer timer1{300};
    AnsweringFileDialogs files;
    QtWindowTimers timers;
    Platform platform;
};

}  // namespace tqm::testing
