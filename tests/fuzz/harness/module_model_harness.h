#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqm::fuzz {

// The module model fed arbitrary requests, auto-send polls and power cycles at times chosen
// by the input.
//
// The input is a run of records. A record's first byte chooses the operation (low two bits:
// 0 raw bytes, 1 a request built from the next six bytes with its CRC, 2 an auto-send poll,
// 3 a power cycle; bit 2 toggles the sensor fault) and how far time moves first (the upper
// five bits, squared, times 50 ms). Raw bytes take a length byte (below 64) and that many bytes.
//
// Returns an empty text when the model behaved as a module on the line must: nothing for a
// request that is damaged, too short or for another station; otherwise exactly one frame with
// a valid CRC from its own address (a write's echo is the request itself), the register count
// of a read, an exception code it knows; its address and line settings always ones it can
// hold, and at most one auto-send frame per poll. Otherwise what went wrong.
std::string RunModuleModel(const std::uint8_t* data, std::size_t size);

}  // namespace tqm::fuzz
