/*
 * Works out how long requests, answers and silences last on a serial line, as pure functions
 * without stored state. The sums rest on WireUs and stay in microseconds; results in milliseconds
 * are rounded up, so a wait is not cut short. The last function orders a probe's second round.
 */
#include "bus/line_timing.h"

#include <algorithm>

namespace tqm {

namespace {
constexpr std::uint64_t kMinQuietUs = 1750;
constexpr std::uint64_t kRequestChars = 8;  // both functions the module answers
}  // namespace

// Adding baud - 1 makes the division round up: 8 characters of 10 bits at 9600 baud give 8334 us,
// not 8333. A baud rate below 1 counts as 1, which avoids dividing by zero.
std::uint64_t WireUs(const LineSettings& line, std::uint64_t chars) {
    const auto baud = static_cast<std::uint64_t>(std::max(line.baud, 1));
    return (chars * static_cast<std::uint64_t>(line.BitsPerByte()) * 1000000U + baud - 1) / baud;
}

// Seven characters halved give 3.5 in whole numbers. With 10 bits, 9600 baud gives 3646 us, while
// 115200 gives 304 and is lifted to 1750.
std::uint64_t QuietUs(const LineSettings& line) {
    return std::max<std::uint64_t>((WireUs(line, 7) + 1) / 2, kMinQuietUs);
}

std::uint32_t AnswerTimeoutMs(const LineSettings& line, const Request& request,
                              std::uint32_t turnaroundMs) {
    const std::uint64_t answerUs = WireUs(line, ExpectedReplyLength(request));
    return static_cast<std::uint32_t>((answerUs + 999) / 1000) + turnaroundMs;
}

std::uint64_t SilentExchangeUs(const LineSettings& line, const Request& request,
                               std::uint32_t turnaroundMs) {
    return WireUs(line, kRequestChars) +
           std::uint64_t(AnswerTimeoutMs(line, request, turnaroundMs)) * 1000;
}

std::uint64_t UnansweredExchangeUs(const LineSettings& line, std::uint32_t timeoutMs) {
    return WireUs(line, kRequestChars) + std::uint64_t(timeoutMs) * 1000;
}

std::uint64_t AnsweredExchangeFloorUs(const LineSettings& line, const Request& request) {
    return QuietUs(line) + WireUs(line, kRequestChars) + QuietUs(line) +
           WireUs(line, ExpectedReplyLength(request));
}

std::optional<std::uint64_t> TurnaroundSeenUs(const LineSettings& line, const Request& request,
                                              const Outcome& outcome,
                                              std::optional<std::uint64_t> firstByteUs) {
    if (!firstByteUs)
        return std::nullopt;
    switch (outcome.kind) {
        case Outcome::Kind::Values:
        case Outcome::Kind::Exception:
            break;
        case Outcome::Kind::CrcError:
            if (outcome.frame.size() < ExpectedReplyLength(request))
                return std::nullopt;
            break;
        default:
            return std::nullopt;
    }
    const std::uint64_t before = WireUs(line, kRequestChars) + WireUs(line, 1);
    // The times are unsigned, so a first byte earlier than the calculated wire time gives 0
    // instead of wrapping round. At 9600 baud with 10 bits, 15000 us less 9376 leaves 5624.
    return *firstByteUs > before ? *firstByteUs - before : 0;
}

std::uint32_t FirstByteFloorMs(const LineSettings& line) {
    return static_cast<std::uint32_t>((QuietUs(line) + WireUs(line, 1) + 999) / 1000);
}

// At 9600 baud with 10 bits, a turnaround of 16000 us gives 1042 + 16000 + 1000 + 2000 = 20042 us,
// so 21 ms. The ceiling also limits the floor, and so wins if it is the lower.
std::uint32_t FirstByteWaitMs(const LineSettings& line, std::uint64_t turnaroundUs,
                              std::uint32_t ceilingMs) {
    constexpr std::uint64_t kSchedulingUs = 2000;
    const std::uint64_t us = WireUs(line, 1) + turnaroundUs + turnaroundUs / 16 + kSchedulingUs;
    const auto ms =
        static_cast<std::uint32_t>(std::min<std::uint64_t>((us + 999) / 1000, ceilingMs));
    return std::max(ms, std::min(FirstByteFloorMs(line), ceilingMs));
}

std::uint64_t AnsweredExchangeMaxUs(const LineSettings& line, const Request& request,
                                    std::uint32_t timeoutMs) {
    return WireUs(line, kRequestChars) + std::uint64_t(timeoutMs) * 1000 +
           WireUs(line, ExpectedReplyLength(request)) + QuietUs(line);
}

std::vector<std::size_t> LateAnswerRoundOrder(std::size_t count, std::size_t firstHeard) {
    std::vector<std::size_t> order;
    // For 5 settings first heard at 2 the order is 1, 0, 2, 3, 4. The test comes before the
    // decrement, so the unsigned index ends at 0.
    for (std::size_t i = std::min(firstHeard, count); i-- > 0;)
        order.push_back(i);
    for (std::size_t i = firstHeard; i < count; ++i)
        order.push_back(i);
    return order;
}

}  // namespace tqm
