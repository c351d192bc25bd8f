#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "rtu/char_time.h"

namespace tqm {

// Parity as the module's parity register holds it.
enum class ModuleParity : std::uint16_t { None = 0, Odd = 1, Even = 2 };

// "none", "odd" or "even", in any case and with spaces around; nullopt for anything else.
std::optional<ModuleParity> ParityFromName(const QString& name);

// The character frame of a serial line: the module always uses 8 data bits.
struct LineSettings {
    std::int32_t baud = 9600;
    ModuleParity parity = ModuleParity::None;
    int stopBits = 1;
    int dataBits = 8;

    // Start bit, data bits, a parity bit if any, stop bits: 10 for 8N1, 11 for 8E1 or 8N2.
    int BitsPerByte() const {
        return 1 + dataBits + (parity == ModuleParity::None ? 0 : 1) + stopBits;
    }
    // Microseconds `chars` characters take on this line (LineTimeUs).
    std::uint64_t CharsUs(std::uint64_t chars = 1) const {
        return LineTimeUs(chars, BitsPerByte(), baud);
    }
    bool operator==(const LineSettings& o) const {
        return baud == o.baud && parity == o.parity && stopBits == o.stopBits &&
               dataBits == o.dataBits;
    }
    bool operator!=(const LineSettings& o) const { return !(*this == o); }
};

// Rate, data bits, parity letter and stop bits, as a line is spoken of: "9600 8N1", "19200 8E2".
QString SettingsText(const LineSettings& line);

// The module's own baud list, by the value of its baud register (the low byte is used):
// 2 = 1200, 3 = 2400, 4 = 4800, 5 = 9600, 6 = 19200, 7 = 38400, 10 = 57600, 11 = 115200.
// Positions 0 and 1 hold no rate, 8 (43000) is a rate the firmware does not support, and 9
// (56000) is a rate no PC serial driver offers: a module switched to it could never be reached
// again, so the module refuses all four.
constexpr int kModuleBaudListSize = 12;
std::optional<std::int32_t> ModuleBaudAt(std::uint16_t position);
std::optional<std::uint16_t> ModuleBaudPositionOf(std::int32_t rate);

// The line a module speaks once its baud, parity and stop-bit registers hold these values (a
// write of them is in force from the next restart): `line` with each value given put in, the
// stop-bit register's 1 being two stop bits and 0 one. Nullopt when a value given is none the
// module holds: a baud position without a rate, a parity above 2, a stop-bit code above 1.
std::optional<LineSettings> LineAfterWrite(LineSettings line,
                                           std::optional<std::uint16_t> baudPosition,
                                           std::optional<std::uint16_t> parity,
                                           std::optional<std::uint16_t> stopBits);

}  // namespace tqm
