#pragma once

#include <cstdint>
#include <vector>

namespace tqm {

// One frame on the serial line (request or reply, CRC included), position 0 first.
using Bytes = std::vector<std::uint8_t>;

}  // namespace tqm
