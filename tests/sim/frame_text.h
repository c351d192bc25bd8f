/*
 * Converts between spaced hex text and bytes for the simulator tests, and appends or checks the
 * two CRC bytes that end a frame.
 */
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "rtu/bytes.h"
#include "support/reference_crc.h"

namespace tqm::testing {

// "01 03 00 00 00 01" -> those bytes.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string piece;
    // Extraction skips runs of spaces, so empty text gives no bytes. stoul throws on a piece that
    // does not start as a hex number.
    while (in >> piece)
        out.push_back(static_cast<std::uint8_t>(std::stoul(piece, nullptr, 16)));
    return out;
}

// The bytes of the text followed by their CRC, low byte first.
inline Bytes Framed(const std::string& text) {
    Bytes b = Hex(text);
    const std::uint16_t crc = ReferenceCrc(b, b.size());
    b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    return b;
}

inline bool CrcHolds(const Bytes& b) {
    // Two CRC bytes need at least one byte before them. This also keeps size() - 2 from wrapping
    // below zero.
    if (b.size() < 3)
        return false;
    const std::uint16_t crc = ReferenceCrc(b, b.size() - 2);
    return b[b.size() - 2] == (crc & 0xFF) && b[b.size() - 1] == (crc >> 8);
}

inline std::string HexText(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i)
            s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

}  // namespace tqm::testing
