#pragma once

#include <QHash>
#include <QMap>
#include <QString>

#include "serial/device_watcher.h"
#include "serial/pcomm.h"
#include "serial/port_registry.h"
#include "support/simulated_ports.h"

namespace tqm::testing {

// Serial devices that are plugged in and pulled out in virtual time, as the tool's device
// watcher would report them, each on a line of SimulatedPorts. As a back-end it does what the
// real one does with the port registry: a port number is resolved to a device at each open, and
// the calls that follow go to the line opened; a number whose device is gone opens nothing.
class SimulatedDevices : public DeviceWatcher, public PComm {
  public:
    SimulatedDevices(SimulatedPorts& lines, PortRegistry& registry);

    // The device is there (with its identity, the path when empty, and its place, none when
    // empty); returns its line, on which a test may put a module. Reported at once unless
    // reports are held.
    int plugIn(const QString& path, const QString& identity = QString(),
               const QString& place = QString());
    // The device is gone: an open port on it reports its loss at the next read.
    void pull(const QString& path);
    // The line of a present device, 0 when it is not there.
    int lineOf(const QString& path) const { return line_.value(path, 0); }
    // While held, changes are not reported (the system's event is still on its way); releasing
    // reports what has changed meanwhile.
    void holdReports(bool on);
    int reports() const { return reports_; }
    // Whether any line is open.
    bool anyOpen() const;

    QList<SerialDevice> Present() const override;

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_read(int port, char* buf, int len) override;
    int sio_write(int port, const char* buf, int len) override;
    int sio_GetWriteTimeouts(int port, unsigned long* ms) override;
    int sio_SetWriteTimeouts(int port, unsigned long ms) override;
    QString sio_lastError(int port) const override;
    QString sio_devicePath(int port) const override;
    bool sio_notify(int port, const std::function<void()>& onReadable) override;

  private:
    void Report();
    // The line a port number's calls go to: the one it opened, else its device's.
    int LineFor(int port) const;

    SimulatedPorts& lines_;
    PortRegistry& registry_;
    QMap<QString, SerialDevice> present_;  // by path
    QHash<QString, int> line_;             // path -> line
    QHash<int, int> opened_;               // port number -> line
    QHash<int, QString> lastError_;
    bool held_ = false;
    bool pending_ = false;
    int reports_ = 0;
};

}  // namespace tqm::testing
