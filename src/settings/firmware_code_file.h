#pragma once

#include "module/firmware_code_defaults.h"

namespace tqm {

class SettingsStore;

// Reads both codes from section "Firmware", keys "ResetCode" and "RestartCode"; a missing or
// malformed value (not 1 to 4 hex digits) gives the default.
FirmwareCodes LoadFirmwareCodes(const SettingsStore& store);

}  // namespace tqm
