/*
 * Recognises an auto-sent frame at the front of a buffer, testing the header bytes first, then the
 * length, then the CRC. An incomplete frame and a foreign one both give nullopt, so the caller
 * cannot tell them apart.
 */
#include "module/auto_sent.h"

#include "module/request.h"
#include "rtu/frame_helpers.h"

namespace tqm {

namespace {
// Address, function, byte count, the registers, two CRC bytes.
constexpr std::size_t LengthFor(std::uint8_t byteCount) {
    return 3 + std::size_t(byteCount) + 2;
}
constexpr std::uint8_t kProtocol1Count = 2;
constexpr std::uint8_t kProtocol2Count = 10;
}  // namespace

std::optional<AutoSentFrame> AutoSentAtStart(const Bytes& bytes) {
    if (bytes.size() < 3 || bytes[1] != kReadHolding)
        return std::nullopt;
    const std::uint8_t count = bytes[2];
    if (count != kProtocol1Count && count != kProtocol2Count)
        return std::nullopt;
    const std::size_t length = LengthFor(count);
    if (bytes.size() < length)
        return std::nullopt;
    // Cut to the frame's own length, so bytes following it stay out of the CRC check.
    const Bytes frame(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    if (!CheckCRC(frame, static_cast<std::int16_t>(length)))
        return std::nullopt;
    // High byte first: 01 2C gives 300.
    return AutoSentFrame{bytes[0], static_cast<std::uint16_t>(bytes[3] << 8 | bytes[4]), length};
}

}  // namespace tqm
