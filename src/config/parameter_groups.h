#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/control_spec.h"
#include "config/firmware_codes.h"

namespace tqm {

class frmMainLogic;

// The controls of the parameter groups (frames, boxes, lists, buttons, indicators), in the
// same form as the window's own rows; FrmMainControls() includes them.
const std::vector<ControlSpec>& GroupControls();

// The parameter groups of the main window as data: a row per button (what it prepares, which
// request kind it sets, the command text it sends) and a row per decoding rule. Registers the
// buttons' clicks with the window and the rules with its request cycle.
class ParameterGroups {
  public:
    ParameterGroups(frmMainLogic& window, FirmwareCodes codes);
    // The keyboard focus left a control (the baud list's guard).
    void FocusLeft(const QString& name);

  private:
    frmMainLogic& w_;
    FirmwareCodes codes_;
};

}  // namespace tqm
