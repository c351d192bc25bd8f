#pragma once

// Modbus TCP framing beside the RTU frames: the MBAP header (transaction id, protocol id 0,
// length, unit id) and the one PDU behind it. A port to a Modbus TCP gateway turns each RTU
// frame the exchange writes into an ADU, and each ADU it receives back into an RTU frame, so
// nothing above the port knows the difference. No I/O.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "rtu/bytes.h"

namespace tqm {

// Header bytes before the PDU: transaction id (2), protocol id (2), length (2), unit id (1).
constexpr std::size_t kMbapHeaderLength = 7;
// A PDU is at most 253 bytes (an RTU frame of 256 less address and CRC); the length field
// counts the unit id and the PDU.
constexpr std::size_t kMaxPduLength = 253;

struct MbapAdu {
    std::uint16_t transactionId = 0;
    std::uint8_t unit = 0;
    Bytes pdu;  // function code first
};

// The ADU for an RTU frame (address, PDU, CRC): the address becomes the unit id (0 stays the
// broadcast), the CRC is checked and dropped. nullopt, with the reason in `why`, for a frame
// too short to hold an address, a function and a CRC, too long for one PDU, or with a CRC
// that does not check.
std::optional<Bytes> MbapFromRtu(const Bytes& rtu, std::uint16_t transactionId, QString& why);

// The RTU frame of an ADU: unit id as the address, the PDU, a CRC-16/MODBUS computed afresh.
Bytes RtuFromMbap(const MbapAdu& adu);

struct MbapTake {
    enum class Status { Complete, NeedMore, Garbled };
    Status status = Status::NeedMore;
    MbapAdu adu;               // when Complete
    std::size_t consumed = 0;  // bytes of the stream the ADU took, when Complete
    QString why;               // when Garbled
};

// The first ADU at the front of a received stream. NeedMore while the header or the PDU is
// still arriving; Garbled when the header cannot be Modbus TCP (protocol id other than 0, a
// length of less than a unit id and a function code, or beyond one PDU): a TCP stream has no
// gaps to find the next frame by, so the caller cannot resynchronise.
MbapTake TakeMbapAdu(const Bytes& stream);

}  // namespace tqm
