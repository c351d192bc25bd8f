#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqm::fuzz {

// Bytes arriving on the open port of the main window's logic in virtual time, through the
// serial object's poll, the end of burst, Timer1 and HandleReply.
//
// data[0] chooses the request kind pending (low five bits, every kind of the window and a few
// without a rule), whether the CRC is appended to the bytes (0x20) and how they come (top two
// bits: 0 and 2 one burst; 1 two bursts, split at data[1] with data[2] * 4 ms of silence
// between; 3 with data[1] = FF: repeated past the receive buffer's size). The rest are the
// bytes.
//
// Returns an empty text when the window did what it must: every buffer it took is exactly
// bytes that came on the line, a buffer is logged exactly when its CRC checks, only then does
// the control of the pending kind change and to the value the bytes carry, nothing else changes,
// and while detecting nothing is taken at all. Otherwise what went wrong.
std::string RunReplyPath(const std::uint8_t* data, std::size_t size);

}  // namespace tqm::fuzz
