#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/platform/qt_file_dialogs.h"
#include "app/windows/frm_main.h"
#include "rtu/bytes.h"
#include "serial/qt_event_pump.h"
#include "serial/qt_serial_backend.h"
#include "serial/qt_tick_clock.h"
#include "serial/qt_timer.h"
#include "support/fakes.h"
#include "support/qt_window_timers.h"
#include "tests/reliability/simulator_run.h"
#include "window/platform.h"
#include "window/port_panel.h"

namespace tqm::testing {

// The real main window, offscreen, on the real QSerialPort back-end whose only port is COM1:
// the link to tqm8lk-sim's pseudo-terminal. No system port is listed or touched. The link
// lives in a private directory, so a simulator started again takes the place of one that died.
class ToolOnPty {
  public:
    ToolOnPty();
    ~ToolOnPty();
    ToolOnPty(const ToolOnPty&) = delete;
    ToolOnPty& operator=(const ToolOnPty&) = delete;

    // A simulator with these options on the link, replacing the one before.
    bool startSimulator(const QStringList& options, QString* error);
    SimulatorRun& sim() { return *sim_; }
    QString link() const { return link_; }

    // The window, made and loaded on the first call.
    frmMain& window();
    frmMainLogic& logic() { return window().logic(); }
    QPushButton* button(const char* name);
    QLineEdit* box(const char* name);
    void click(const char* name);
    void type(const char* name, const QString& text);
    // COM1 at 9600 8N1 from the port panel.
    void openPort();
    bool panelOpen();
    bool panelClosed();

    // The frames of the monitor's "接收: " lines, oldest first.
    std::vector<Bytes> logged() const;
    int sentLines() const;
    // Every text the temperature box has shown, in order.
    const QStringList& temperatureShown() const { return temperatureShown_; }

    QtSerialBackend& backend() { return *backend_; }
    RecordingDialogs dialogs;

  private:
    QTemporaryDir dir_;
    QString link_;
    std::unique_ptr<SimulatorRun> sim_;
    std::unique_ptr<QtSerialBackend> backend_;
    QtTickClock clock_;
    QtEventPump pump_;
    MemorySettings settings_;
    QtTimer timerPCComm_{0};
    QtTimer timer1_{300};
    QtFileDialogs files_;
    QtWindowTimers timers_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<frmMain> window_;
    QStringList temperatureShown_;
};

// The value the temperature box must show for a read reply (or auto-send frame).
QString TemperatureOf(const Bytes& frame);

}  // namespace tqm::testing
