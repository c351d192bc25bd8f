/*
 * Turns RTU frames into Modbus TCP ADUs and back, exchanging the CRC for a header and the reverse.
 * Going out, MbapFromRtu builds the bytes to send; coming in, TakeMbapAdu copies the first ADU out
 * of a stream and RtuFromMbap makes an RTU frame of it. No state is kept here and the stream is
 * left as it was, so the caller must drop `consumed` bytes before the next take.
 */
#include "rtu/mbap_framing.h"

#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

// High byte first: 0x01, 0x02 give 0x0102. The caller makes sure that at + 1 lies inside b.
std::uint16_t Word(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

void PutWord(Bytes& b, std::size_t value) {
    b.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    b.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

std::optional<Bytes> MbapFromRtu(const Bytes& rtu, std::uint16_t transactionId, QString& why) {
    // Address, function code and two CRC bytes at the least.
    if (rtu.size() < 4) {
        why = QStringLiteral("a frame of %1 bytes holds no request").arg(rtu.size());
        return std::nullopt;
    }
    const std::size_t pduLength = rtu.size() - 3;
    // Checked before the CRC, this also keeps the size within 256, so the cast to int16_t below
    // loses nothing.
    if (pduLength > kMaxPduLength) {
        why =
            QStringLiteral("a frame of %1 bytes is longer than one Modbus request").arg(rtu.size());
        return std::nullopt;
    }
    if (!CheckCRC(rtu, static_cast<std::int16_t>(rtu.size()))) {
        why = QStringLiteral("the frame's CRC does not check");
        return std::nullopt;
    }
    Bytes adu;
    adu.reserve(kMbapHeaderLength + pduLength);
    PutWord(adu, transactionId);
    PutWord(adu, 0);
    // The unit id counts too: an 8-byte RTU frame has a 5-byte PDU and gets length 6.
    PutWord(adu, pduLength + 1);
    adu.push_back(rtu[0]);
    adu.insert(adu.end(), rtu.begin() + 1, rtu.end() - 2);
    return adu;
}

Bytes RtuFromMbap(const MbapAdu& adu) {
    Bytes rtu;
    rtu.reserve(adu.pdu.size() + 3);
    rtu.push_back(adu.unit);
    rtu.insert(rtu.end(), adu.pdu.begin(), adu.pdu.end());
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC(rtu, static_cast<std::int16_t>(rtu.size()), lo, hi);
    rtu.push_back(lo);
    rtu.push_back(hi);
    return rtu;
}

MbapTake TakeMbapAdu(const Bytes& stream) {
    MbapTake take;
    if (stream.size() < kMbapHeaderLength)
        return take;
    const std::uint16_t protocol = Word(stream, 2);
    const std::uint16_t length = Word(stream, 4);
    if (protocol != 0) {
        take.status = MbapTake::Status::Garbled;
        take.why = QStringLiteral("protocol id %1 is not Modbus").arg(protocol);
        return take;
    }
    if (length < 2 || length > kMaxPduLength + 1) {
        take.status = MbapTake::Status::Garbled;
        take.why = QStringLiteral("length %1 is no Modbus TCP frame").arg(length);
        return take;
    }
    // The length already counts the unit id, the header's last byte, hence the - 1: length 6 makes
    // 12 bytes in all.
    const std::size_t total = kMbapHeaderLength - 1 + length;
    if (stream.size() < total)
        return take;
    take.status = MbapTake::Status::Complete;
    take.consumed = total;
    take.adu.transactionId = Word(stream, 0);
    take.adu.unit = stream[6];
    take.adu.pdu.assign(stream.begin() + static_cast<std::ptrdiff_t>(kMbapHeaderLength),
                        stream.begin() + static_cast<std::ptrdiff_t>(total));
    return take;
}

}  // namespace tqm
