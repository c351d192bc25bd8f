#pragma once

#include <functional>

#include "calibration/bath_calibration.h"
#include "cli/link.h"

namespace tqm {

// Drives a bath's calibration on the command line's link to its end: each request through the
// link, each wait spent listening (what a module sends by itself is taken off the line, never
// mistaken for the next reply). `interrupted` is asked between steps and during waits; when it
// says so the bath is stopped once and ends at its next step.
void RunBath(BathCalibration& bath, Link& link, LineClock& clock,
             const std::function<bool()>& interrupted = {});

}  // namespace tqm
