#include "config/parameter_groups.h"

#include "config/frm_main_logic.h"

namespace tqm {

const std::vector<ControlSpec>& GroupControls() {
    static const std::vector<ControlSpec> rows;
    return rows;
}

ParameterGroups::ParameterGroups(frmMainLogic& window, FirmwareCodes codes)
    : w_(window), codes_(codes) {}

void ParameterGroups::FocusLeft(const QString&) {}

}  // namespace tqm
