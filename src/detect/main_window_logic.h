#pragma once

#include "detect/detection_panel.h"
#include "window/platform.h"
#include "window/port_panel.h"

namespace tqm {

// The main window's logic put together: the window (port panel, monitor, request cycle and
// parameter groups) and its detection, which is handed the pieces of the window it uses.
// Detection goes first at destruction, so its engine is released while the serial object lives.
class MainWindowLogic {
  public:
    explicit MainWindowLogic(Platform& platform)
        : window_(platform),
          detection_(window_, window_.form(), window_.clicks(), window_.requests(),
                     window_.monitor()) {}
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    frmMainLogic& window() { return window_; }
    DetectionPanel& detection() { return detection_; }

  private:
    frmMainLogic window_;
    DetectionPanel detection_;
};

}  // namespace tqm
