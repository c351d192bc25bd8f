#pragma once

#include <QList>
#include <QString>

#include "serial/event.h"

namespace tqm {

// A serial device that is there now: its path, the name that stays the same for the same
// adapter from one plug-in to the next (its /dev/serial/by-id link where udev made one, else
// the path itself), and its physical place (its /dev/serial/by-path link: the USB socket or
// bus position; empty where there is none). Two identical adapters without a serial number get
// the same by-id name; only their places tell them apart.
struct SerialDevice {
    QString path;
    QString identity;
    QString place;
    bool operator==(const SerialDevice& o) const {
        return path == o.path && identity == o.identity && place == o.place;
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
