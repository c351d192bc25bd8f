#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/outcome.h"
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
// The same for a first-byte wait of `timeoutMs`.
std::uint64_t UnansweredExchangeUs(const LineSettings& line, std::uint32_t timeoutMs);
// The shortest one answered exchange can take: the request and its answer on the wire, the gap
// between them of 3.5 characters at least. The floor of any polling.
std::uint64_t AnsweredExchangeFloorUs(const LineSettings& line, const Request& request);

// Learning the line. A turnaround here runs from the request's end on the wire to the first
// byte of its answer being readable: the module's own time, the 3.5 characters it keeps quiet,
// an adapter's latency timer and the system's delivery, all in one figure.

// The turnaround an outcome shows, from the time between the request's write and its answer's
// first byte being read (`firstByteUs`, LineExchange::answerBeganUs): the request's characters
// and the first byte's own are taken off, nothing more. Behind a latency timer the whole answer
// is handed over in one lump, its first byte as late as its last: the figure includes that
// hold, as every wait for a first byte must. Nullopt when the outcome tells nothing: no bytes,
// a frame that answered something else, or garbled bytes shorter than the answer (a piece of a
// frame at another setting, whose start says little).
std::optional<std::uint64_t> TurnaroundSeenUs(const LineSettings& line, const Request& request,
                                              const Outcome& outcome,
                                              std::optional<std::uint64_t> firstByteUs);
// The least wait for an answer's first byte: a module keeps quiet for 3.5 characters after the
// request, and the first byte takes one character to arrive. In whole milliseconds rounded up.
std::uint32_t FirstByteFloorMs(const LineSettings& line);
// The wait for the first byte once the line's turnaround is known: one character, the
// turnaround and a sixteenth of it more (a module's jitter) and 2 ms (the system's scheduling),
// between the floor and the ceiling. An answer later than that is caught by the survey's retry
// at the ceiling.
std::uint32_t FirstByteWaitMs(const LineSettings& line, std::uint64_t turnaroundUs,
                              std::uint32_t ceilingMs);
// The longest one answered exchange takes with a first-byte wait of `timeoutMs`: the request,
// the wait, the answer's characters and the quiet the next request waits for.
std::uint64_t AnsweredExchangeMaxUs(const LineSettings& line, const Request& request,
                                    std::uint32_t timeoutMs);

// The order a probe goes round the `count` settings a second time, at the ceiling, after a
// first round at a short wait heard something it could not credit first at `firstHeard` (count:
// only after the last): an answer later than its own try lands in a later one, so the settings
// before it go first, nearest first, then it and the rest.
std::vector<std::size_t> LateAnswerRoundOrder(std::size_t count, std::size_t firstHeard);

}  // namespace tqm
