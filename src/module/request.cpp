#include "module/request.h"

#include <algorithm>

#include "rtu/frame_helpers.h"

namespace tqm {

Request ReadRequest(std::uint8_t station, std::uint16_t reg, std::uint16_t count) {
    return Request{station, kReadHolding, reg, count};
}

Request WriteRequest(std::uint8_t station, std::uint16_t reg, std::uint16_t value) {
    return Request{station, kWriteSingle, reg, value};
}

namespace {
// Register and value go high byte first, unlike the CRC: register 0x0109 becomes 01 09.
Bytes Body(const Request& q) {
    return {q.station,
            q.function,
            static_cast<std::uint8_t>(q.reg >> 8),
            static_cast<std::uint8_t>(q.reg & 0xFF),
            static_cast<std::uint8_t>(q.value >> 8),
            static_cast<std::uint8_t>(q.value & 0xFF)};
}
}  // namespace

Bytes Frame(const Request& request) {
    Bytes f = Body(request);
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC(f, static_cast<std::int16_t>(f.size()), lo, hi);
    f.push_back(lo);
    f.push_back(hi);
    return f;
}

QString CommandText(const Request& request) {
    return GetHEXString(Body(request));
}

std::size_t ExpectedReplyLength(const Request& request) {
    if (request.function == kReadHolding)
        return 5 + 2 * static_cast<std::size_t>(request.value);
    return 8;
}

// The exception test comes first because such an answer is shorter than a normal one: a
// one-register read expects 7 bytes, so a 5-byte answer with function 0x83 would otherwise seem
// unfinished.
bool ReplyComplete(const Request& request, const Bytes& frame) {
    if (frame.size() >= 2 && frame[1] == (request.function | 0x80))
        return frame.size() >= kExceptionReplyLength;
    return frame.size() >= ExpectedReplyLength(request);
}

Reply ParseReply(const Request& request, const Bytes& frame) {
    Reply r;
    // Capped at 0x7FFF so that a huge buffer's size does not turn negative in the 16-bit length.
    const auto n = static_cast<std::int16_t>(std::min<std::size_t>(frame.size(), 0x7FFF));
    // The minimum of 5 bytes also makes the reads of frame[0] to frame[2] below valid.
    if (frame.size() < kExceptionReplyLength || !CheckCRC(frame, n))
        return r;
    // Set before the address is compared, so an Invalid reply can still carry the station that
    // answered.
    r.station = frame[0];
    // A broadcast is answered from the module's own address; otherwise the address must match.
    if (request.station != 0 && frame[0] != request.station)
        return r;
    if (frame[1] == (request.function | 0x80) && frame.size() == kExceptionReplyLength) {
        r.kind = Reply::Kind::Exception;
        r.exception = frame[2];
        return r;
    }
    if (frame[1] != request.function || frame.size() != ExpectedReplyLength(request))
        return r;
    if (request.function == kReadHolding) {
        // The product is computed as int, so a count above 127 registers can never equal the
        // single count byte and ends as Invalid.
        if (frame[2] != 2 * request.value)
            return r;
        for (std::size_t i = 0; i < request.value; ++i)
            r.values.push_back(
                static_cast<std::uint16_t>(frame[3 + 2 * i] << 8 | frame[4 + 2 * i]));
    } else {
        // The echo is compared without its station and CRC: a broadcast goes out with station 0
        // but is answered from the module's own address, which changes both. The length test above
        // guarantees that the frame has as many bytes as the request.
        const Bytes sent = Frame(request);
        if (!std::equal(sent.begin() + 1, sent.end() - 2, frame.begin() + 1))
            return r;
        r.values.push_back(request.value);
    }
    r.kind = Reply::Kind::Values;
    return r;
}

QString ExceptionName(std::uint8_t code) {
    switch (code) {
        case 0x01:
            return QStringLiteral("illegal function");
        case 0x02:
            return QStringLiteral("illegal data address");
        case 0x03:
            return QStringLiteral("illegal data value");
        // A Modbus TCP gateway's own answers: it has no route to the station, or the station
        // did not answer it.
        case 0x0A:
            return QStringLiteral("gateway path unavailable");
        case 0x0B:
            return QStringLiteral("gateway target device failed to respond");
        default:
            return QStringLiteral("exception 0x%1")
                .arg(QString::number(code, 16).rightJustified(2, QLatin1Char('0')).toUpper());
    }
}

}  // namespace tqm
