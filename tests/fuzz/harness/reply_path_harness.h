#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tqm::fuzz {

// Bytes on the open port of the main window's logic in virtual time, around a read button's
// request: through the port's reports of arriving bytes, the exchange, the monitor and the
// read's decoding.
//
// data[0] chooses the read button (low five bits), whether the CRC is appended to the bytes
// (0x20) and how they come (top two bits: 0 one burst once the request is off the wire; 1 two
// bursts, split at data[1] with data[2] * 4 ms of silence between; 2 beginning data[1] % 8 ms
// before the click; 3 with data[1] = FF: repeated past 20480 bytes). The rest are the bytes.
//
// Returns an empty text when the window did what it must: it comes to rest, every byte that
// came is shown once and in order after "接收: ", the read's control changes only to the value
// a whole answer to it carries (and does show a whole answer that came after the request), no
// other control changes and no message box opens. Otherwise what went wrong.
std::string RunReplyPath(const std::uint8_t* data, std::size_t size);

}  // namespace tqm::fuzz
