#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "rtu/bytes.h"

namespace tqm {

// How one request ended: the one vocabulary of the window, the command line and the scan.
struct Outcome {
    enum class Kind {
        Values,       // the reply: a read's registers, or a write's echo
        TimedOut,     // nothing answered within the time-out
        CrcError,     // bytes came after the request, but never a frame with a good CRC
        Exception,    // the module refused: `exception` holds its code
        Unexpected,   // only whole frames that do not answer it (another station, function)
        WriteFailed,  // the request never went out whole
        PortLost,     // the port went away
        Cancelled,    // the port was closed, or the queue cleared, before it was answered
    };
    Kind kind = Kind::TimedOut;
    std::vector<std::uint16_t> values;
    std::uint16_t value = 0;  // values[0], for the many requests of one register
    std::uint8_t exception = 0;
    std::uint8_t station = 0;  // the address the answer came from
    Bytes frame;               // the answer, or the last bytes that failed to be one

    bool ok() const { return kind == Kind::Values; }
    // "no reply", "CRC error", "illegal data address", ... (English, for the command line).
    QString Why() const;
};

}  // namespace tqm
