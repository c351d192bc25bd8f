#pragma once

#include <cstdint>

#include "module/line_settings.h"
#include "module/request.h"

namespace tqm {

// What one exchange costs on a line, from the characters it puts there: the sums behind a
// survey's time-outs and its estimate.

// Microseconds `chars` characters take at these settings, rounded up.
std::uint64_t WireUs(const LineSettings& line, std::uint64_t chars);
// The quiet before a request goes out: 3.5 characters, never less than 1750 us (Modbus fixes
// the gap of lines faster than 19200 baud).
std::uint64_t QuietUs(const LineSettings& line);
// How long to wait for the answer once the request has gone out: its characters' time plus the
// turnaround allowance (the longest a module may take to start answering), in whole
// milliseconds rounded up.
std::uint32_t AnswerTimeoutMs(const LineSettings& line, const Request& request,
                              std::uint32_t turnaroundMs);
// The longest one exchange takes when nothing answers: the request on the wire and the time-out.
// The line has been quiet for longer than 3.5 characters by then, so the next request goes out
// at once.
std::uint64_t SilentExchangeUs(const LineSettings& line, const Request& request,
                               std::uint32_t turnaroundMs);
// The shortest one answered exchange can take: the request and its answer on the wire, the gap
// between them of 3.5 characters at least. The floor of any polling.
std::uint64_t AnsweredExchangeFloorUs(const LineSettings& line, const Request& request);

}  // namespace tqm
