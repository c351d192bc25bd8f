#pragma once

#include <cstdint>

namespace tqm {

// The two codes the module's firmware acts on. The tool, the command line and the simulated
// module share these defaults; a technician whose firmware uses other values sets them in the
// settings store, section "Firmware", keys "ResetCode" and "RestartCode", as hexadecimal text
// (e.g. "5AA5"), read by LoadFirmwareCodes (settings/firmware_code_file.h).
struct FirmwareCodes {
    std::uint16_t resetCode;
    std::uint16_t restartCode;
};

// Written to register 0x0109 within 2 s after power-up: back to 9600 8N1, address 1.
constexpr std::uint16_t kDefaultResetCode = 0x5AA5;
// Written to register 0x0025: the module restarts.
constexpr std::uint16_t kDefaultRestartCode = 0xA55A;

}  // namespace tqm
