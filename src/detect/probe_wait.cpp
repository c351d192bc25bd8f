#include "detect/probe_wait.h"

#include <algorithm>
#include <cmath>

#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

constexpr double kBitsPerByte = 10.0;  // 8N1: start bit, eight data bits, stop bit
constexpr int kMaxReadRegisters = 125;
// Silence that ends an RTU frame: 3.5 characters, held at 1.75 ms above 19200 baud, where
// 3.5 characters would be too short for a slave's timer to tell.
constexpr double kFrameEndChars = 3.5;
constexpr double kMinFrameEndMs = 1.75;
constexpr int kCapMarginMs = 50;

double LineMs(double bytes, std::int32_t baud) {
    return bytes * kBitsPerByte * 1000.0 / baud;
}

}  // namespace

int LegacyProbeWaitMs(int probeBytes, std::int32_t baud) {
    if (baud <= 0)
        return kMinProbeWaitMs;
    // Evaluated in this order so the figures come out as they always have (1200.0000000000002
    // at 300 baud rounds to 1200).
    const double ms = RoundHalfEven(probeBytes * 10.0 / baud * 4.5 * 1000.0);
    return ms < kMinProbeWaitMs ? kMinProbeWaitMs : static_cast<int>(ms);
}

int ExpectedAnswerBytes(const Bytes& probe) {
    if (probe.size() >= 6 && probe[1] == 0x03) {
        const int count = std::min((probe[4] << 8) | probe[5], kMaxReadRegisters);
        return 5 + 2 * count;
    }
    return static_cast<int>(probe.size());
}

int FirstDeadlineMs(const Bytes& probe, std::int32_t baud) {
    const int legacy = LegacyProbeWaitMs(static_cast<int>(probe.size()), baud);
    if (baud <= 0)
        return legacy;
    // The probe, the silence that ends it, and the answer's first byte.
    const double ms = LineMs(static_cast<double>(probe.size()) + 1, baud) +
                      std::max(LineMs(kFrameEndChars, baud), kMinFrameEndMs);
    const int heard = static_cast<int>(std::ceil(ms)) + kTurnaroundAllowanceMs;
    return std::max(legacy, heard);
}

int AnswerCapMs(const Bytes& probe, std::int32_t baud, int recvGapMs, int pollMs) {
    if (baud <= 0)
        return recvGapMs + 2 * pollMs + kCapMarginMs;
    const int answer = static_cast<int>(std::ceil(LineMs(ExpectedAnswerBytes(probe), baud)));
    return answer + recvGapMs + 2 * pollMs + kCapMarginMs;
}

}  // namespace tqm
