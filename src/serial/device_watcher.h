#pragma once

#include <QList>
#include <QString>

#include "serial/event.h"

namespace tqm {

// A serial device that is there now: its path, and the name that stays the same for the same
// adapter from one plug-in to the next (its /dev/serial/by-id link where udev made one, else
// the path itself).
struct SerialDevice {
    QString path;
    QString identity;
    bool operator==(const SerialDevice& o) const {
        return path == o.path && identity == o.identity;
    }
    bool operator!=(const SerialDevice& o) const { return !(*this == o); }
};

// Where the port list learns which devices are there. The real one listens to the system's
// device events (udev) and looks at the listed ports' paths; the tests' one is told. Nothing
// behind this seam ever opens a port.
class DeviceWatcher {
  public:
    virtual ~DeviceWatcher() = default;
    // The serial devices present now, the system's and those of the listed ports that exist.
    virtual QList<SerialDevice> Present() const = 0;
    // Raised after Present() has changed.
    Event<> Changed;
};

}  // namespace tqm
