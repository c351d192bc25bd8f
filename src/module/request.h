#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtu/bytes.h"

namespace tqm {

// The two Modbus functions the module answers.
constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteSingle = 0x06;

// One request as data: for a read, `value` is the number of registers (1, or 5 for the probe);
// for a write, the value written.
struct Request {
    std::uint8_t station = 0;
    std::uint8_t function = kReadHolding;
    std::uint16_t reg = 0;
    std::uint16_t value = 1;
};

Request ReadRequest(std::uint8_t station, std::uint16_t reg, std::uint16_t count = 1);
Request WriteRequest(std::uint8_t station, std::uint16_t reg, std::uint16_t value);

// The request's bytes followed by their CRC-16/MODBUS, low byte first.
Bytes Frame(const Request& request);
// The request as a command text without the CRC ("01 03 00 00 00 01").
QString CommandText(const Request& request);

// Length of the module's normal answer (5 + 2 per register for a read, the 8-byte echo for a
// write), and of an exception answer. A reply is complete at either once its bytes say which.
std::size_t ExpectedReplyLength(const Request& request);
constexpr std::size_t kExceptionReplyLength = 5;

// What an answer to a request says.
struct Reply {
    enum class Kind {
        Values,     // a read's registers, or a write's echo (its value in values[0])
        Exception,  // the module refused: `exception` holds its code
        Invalid,    // bad CRC, wrong length, another function or register: not an answer to it
    };
    Kind kind = Kind::Invalid;
    std::uint8_t station = 0;
    std::uint8_t exception = 0;
    std::vector<std::uint16_t> values;
};
Reply ParseReply(const Request& request, const Bytes& frame);
// Whether `frame` (bytes received so far) is complete as an answer to `request`: its normal
// length, or an exception answer's.
bool ReplyComplete(const Request& request, const Bytes& frame);

// "illegal function", "illegal data address", "illegal data value"; other codes as
// "exception 0xNN".
QString ExceptionName(std::uint8_t code);

}  // namespace tqm
