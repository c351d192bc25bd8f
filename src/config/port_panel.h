#pragma once

#include "serial/event.h"

namespace tqm {

// The window's port panel as a piece that borrows its port sees it: when the serial object
// comes and goes, and the panel's buttons to set again once the port is handed back.
class PortPanel {
  public:
    // Enables the port list and Open while the port is closed, Close while it is open.
    virtual void SetButtonState() = 0;

    // Raised at the end of Load, and at the start of Unload while the serial object exists.
    Event<> Loaded;
    Event<> Unloading;

  protected:
    PortPanel() = default;
    ~PortPanel() = default;
    PortPanel(const PortPanel&) = default;
    PortPanel& operator=(const PortPanel&) = default;
};

}  // namespace tqm
