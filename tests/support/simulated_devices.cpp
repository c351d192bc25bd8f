#include "support/simulated_devices.h"

namespace tqm::testing {

SimulatedDevices::SimulatedDevices(SimulatedPorts& lines, PortRegistry& registry)
    : lines_(lines), registry_(registry) {}

// Returns the line used, or 0 when none is free. A path that is already present keeps its line and
// has its identity and place replaced.
int SimulatedDevices::plugIn(const QString& path, const QString& identity, const QString& place) {
    int line = line_.value(path, 0);
    if (line == 0) {
        // The lowest line no present device and no open port holds.
        QList<int> held = line_.values();
        held += opened_.values();
        for (int n = 1; n <= PortRegistry::kMaxPorts && line == 0; ++n) {
            if (!held.contains(n))
                line = n;
        }
        if (line == 0)
            return 0;
        lines_.detach(line);
        line_.insert(path, line);
    }
    lines_.addPort(line, path);
    present_.insert(path, SerialDevice{path, identity.isEmpty() ? path : identity, place});
    Report();
    return line;
}

// An unknown path yields 0 and causes no report. opened_ is left alone, so a port open on the
// device still reaches the unplugged line.
void SimulatedDevices::pull(const QString& path) {
    const int line = line_.take(path);
    if (line == 0)
        return;
    lines_.unplug(line);
    present_.remove(path);
    Report();
}

// Changes made while held merge into one: two devices plugged in and then a release raise Changed
// once and add 1 to reports_.
void SimulatedDevices::holdReports(bool on) {
    held_ = on;
    if (!on && pending_)
        Report();
}

void SimulatedDevices::Report() {
    if (held_) {
        pending_ = true;
        return;
    }
    // Cleared before raising, so a change that a handler makes under a new hold stays pending.
    pending_ = false;
    ++reports_;
    Changed.raise();
}

bool SimulatedDevices::anyOpen() const {
    for (int n = 1; n <= PortRegistry::kMaxPorts; ++n) {
        if (lines_.isOpen(n))
            return true;
    }
    return false;
}

QList<SerialDevice> SimulatedDevices::Present() const {
    // A watcher reports only what it has told of; while reports are held the registry still
    // sees the earlier picture because it is not asked.
    return present_.values();
}

// The line from opening comes first; the registry is asked only for a port that has none recorded.
int SimulatedDevices::LineFor(int port) const {
    const auto it = opened_.constFind(port);
    if (it != opened_.constEnd())
        return *it;
    return line_.value(registry_.DeviceOf(port), 0);
}

int SimulatedDevices::sio_open(int port) {
    const QString device = registry_.DeviceOf(port);
    if (device.isEmpty()) {
        lastError_.insert(port, QStringLiteral("COM%1 is not assigned to a device").arg(port));
        return SIO_BADPORT;
    }
    const int line = line_.value(device, 0);
    if (line == 0) {
        lastError_.insert(port, device + QStringLiteral(": No such file or directory"));
        return SIO_BADPORT;
    }
    // The port is still open on another line, for example after its device came back elsewhere.
    // That line is closed first, because once opened_ is overwritten no call on this port would
    // reach it.
    if (opened_.contains(port) && opened_.value(port) != line)
        lines_.sio_close(opened_.value(port));
    const int rc = lines_.sio_open(line);
    // Stored after a success too, so the message of an earlier failed attempt does not linger.
    lastError_.insert(port, lines_.sio_lastError(line));
    if (rc == SIO_OK)
        opened_.insert(port, line);
    return rc;
}

int SimulatedDevices::sio_close(int port) {
    // Must be looked up before the entry is removed; otherwise the port of a pulled device would
    // find no line and its line would stay open.
    const int line = LineFor(port);
    opened_.remove(port);
    return line > 0 ? lines_.sio_close(line) : SIO_BADPORT;
}

int SimulatedDevices::sio_ioctl(int port, int baud, int mode) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_ioctl(line, baud, mode) : SIO_BADPORT;
}

int SimulatedDevices::sio_flowctrl(int port, int mode) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_flowctrl(line, mode) : SIO_BADPORT;
}

int SimulatedDevices::sio_DTR(int port, int mode) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_DTR(line, mode) : SIO_BADPORT;
}

int SimulatedDevices::sio_RTS(int port, int mode) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_RTS(line, mode) : SIO_BADPORT;
}

long SimulatedDevices::sio_getbaud(int port) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_getbaud(line) : long(SIO_BADPORT);
}

int SimulatedDevices::sio_read(int port, char* buf, int len) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_read(line, buf, len) : SIO_BADPORT;
}

int SimulatedDevices::sio_write(int port, const char* buf, int len) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_write(line, buf, len) : SIO_BADPORT;
}

int SimulatedDevices::sio_GetWriteTimeouts(int port, unsigned long* ms) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_GetWriteTimeouts(line, ms) : SIO_BADPORT;
}

int SimulatedDevices::sio_SetWriteTimeouts(int port, unsigned long ms) {
    const int line = LineFor(port);
    return line > 0 ? lines_.sio_SetWriteTimeouts(line, ms) : SIO_BADPORT;
}

QString SimulatedDevices::sio_lastError(int port) const {
    return lastError_.value(port);
}

// Answers from the registry alone, so a device that is assigned but not plugged in still has its
// path here.
QString SimulatedDevices::sio_devicePath(int port) const {
    return registry_.DeviceOf(port);
}

bool SimulatedDevices::sio_notify(int port, const std::function<void()>& onReadable) {
    const int line = LineFor(port);
    return line > 0 && lines_.sio_notify(line, onReadable);
}

}  // namespace tqm::testing
