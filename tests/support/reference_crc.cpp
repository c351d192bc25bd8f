/*
 * Computes the reference checksum by table lookup, one step per byte, and appends it to frames.
 * The table is built on the first call and kept, so later calls only read it.
 */
#include "support/reference_crc.h"

#include <array>

namespace tqm::testing {

namespace {

// Entry i is the remainder after shifting byte i out bit by bit; entry 1 becomes 0xA001, then
// 0xF001, and ends as 0xC0C1.
std::array<std::uint16_t, 256> CrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        auto c = static_cast<std::uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001u)
                         : static_cast<std::uint16_t>(c >> 1);
        table[i] = c;
    }
    return table;
}

}  // namespace

std::uint16_t ReferenceCrc(const Bytes& bytes, std::size_t count) {
    static const std::array<std::uint16_t, 256> table = CrcTable();
    std::uint16_t crc = 0xFFFF;
    // An oversized count stops at the end of the bytes; with no bytes the result stays 0xFFFF.
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFFu]);
    return crc;
}

Bytes WithReferenceCrc(Bytes bytes) {
    const std::uint16_t crc = ReferenceCrc(bytes, bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

}  // namespace tqm::testing
