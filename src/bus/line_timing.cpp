/*
 * Turns character counts into microseconds on the wire and builds the survey's time-outs and
 * estimates from them, in integers rounded up.
 */
#include "bus/line_timing.h"

#include <algorithm>

namespace tqm {

namespace {
constexpr std::uint64_t kMinQuietUs = 1750;
constexpr std::uint64_t kRequestChars = 8;  // both functions the module answers
}  // namespace

std::uint64_t WireUs(const LineSettings& line, std::uint64_t chars) {
    // A baud of zero or less counts as 1, so the division below never has a zero divisor.
    const auto baud = static_cast<std::uint64_t>(std::max(line.baud, 1));
    return (chars * static_cast<std::uint64_t>(line.BitsPerByte()) * 1000000U + baud - 1) / baud;
}

std::uint64_t QuietUs(const LineSettings& line) {
    // 3.5 characters are taken as half of seven to stay in integers: at 9600 baud and ten bits a
    // character, seven take 7292 us, so the quiet is 3646 us.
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

std::uint64_t AnsweredExchangeFloorUs(const LineSettings& line, const Request& request) {
    return QuietUs(line) + WireUs(line, kRequestChars) + QuietUs(line) +
           WireUs(line, ExpectedReplyLength(request));
}

}  // namespace tqm
