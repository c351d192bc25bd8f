#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "rtu/bytes.h"

namespace tqm {

// A frame the module sends by itself when auto-send is on. Protocol 1 is a read reply of the
// temperature register ("ss 03 02 TH TL"), protocol 2 one of registers 0-4 ("ss 03 0A TH TL
// ..."); both carry the temperature at positions 3 and 4.
struct AutoSentFrame {
    std::uint8_t station = 0;
    std::uint16_t temperature = 0;  // the register's raw value (tenths, or the sensor error)
    std::size_t length = 0;         // 7 or 15
};

// The auto-sent frame at the start of `bytes`, when the bytes there make one whole (its length,
// function 03, byte count 2 or 10, a good CRC); bytes after it are not looked at.
std::optional<AutoSentFrame> AutoSentAtStart(const Bytes& bytes);

}  // namespace tqm
