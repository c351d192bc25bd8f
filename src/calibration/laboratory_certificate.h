#pragma once

#include "calibration/bath_calibration.h"
#include "calibration/certificate.h"
#include "calibration/laboratory.h"

namespace tqm {

// One module's certificate as a laboratory issues it: the calibration's own fields, then the
// laboratory, place, customer and method, the room's conditions, the reference's certificate,
// the uncertainty budget with its coverage factor, the verdict of the decision rule (in place of
// the plain result) and the rule itself, who authorises it, and the statement that the results
// relate only to the item calibrated. A next-due date only when the run was given one.
// `laterPoints`: the same module checked at further set-points after its adjustment at the
// first; each is listed, and the verdict is the worst of all points.
Certificate MakeLaboratoryCertificate(const BathModuleResult& module, const Laboratory& lab,
                                      const RunConditions& run,
                                      const std::vector<BathModuleResult>& laterPoints = {});

}  // namespace tqm
