#pragma once

#include <cstddef>
#include <cstdint>

#include "rtu/bytes.h"

// The tests' own CRC-16/MODBUS (reflected polynomial 0xA001, initial 0xFFFF), table-driven and
// written apart from the tool's routine, which works bit by bit, so that a slip in one does not
// hide in the expected frames of the other. Every test, harness and fuzz oracle uses this one.
namespace tqm::testing {

// The CRC of the first `count` bytes (at most all of them); low byte goes first on the line.
std::uint16_t ReferenceCrc(const Bytes& bytes, std::size_t count);
// The bytes followed by their reference CRC, low byte first: a frame as it goes on the line.
Bytes WithReferenceCrc(Bytes bytes);

}  // namespace tqm::testing
