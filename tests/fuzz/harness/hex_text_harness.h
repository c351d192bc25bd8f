#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqm::fuzz {

// Arbitrary text (UTF-8) as a command text, a hex byte text and a baud list.
//
// Returns an empty text when: whatever GetByteArrForHexString accepts is exactly the
// space-separated pieces of one or two hex digits (after any leading zeros) of the trimmed
// text and renders back to the same bytes; MakeFrame is those bytes and their CRC; HexByte is
// the low byte of the rounded number or nothing; initArr_Long reads exactly the decimal pieces.
// Otherwise what went wrong.
std::string RunHexText(const std::uint8_t* data, std::size_t size);

}  // namespace tqm::fuzz
