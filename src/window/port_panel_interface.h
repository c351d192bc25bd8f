#pragma once

#include "serial/event.h"

namespace tqm {

// The window's port panel as the pieces beside it see it: when the serial object comes and goes,
// when the technician's port closes, and the panel's buttons to set again once a scan hands the
// port back.
class PortPanel {
  public:
    virtual ~PortPanel() = default;

    // Enables the port list and Open while the port is closed, Close while it is open.
    virtual void SetButtonState() = 0;

    // Raised at the end of Load, and at the start of Unload while the serial object exists.
    Event<> Loaded;
    Event<> Unloading;
    // The port the technician opened is closed: by 关闭, by its loss, or at Unload.
    Event<> PortClosed;
};

}  // namespace tqm
