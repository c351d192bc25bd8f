#include "detect/probe_wait.h"

#include <algorithm>
#include <cmath>

#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

constexpr double kBitsPerByte = 10.0;  // 8N1: start bit, eight data bits, stop bit
constexpr int kMaxReadRegisters = 125;

double LineMs(int bytes, std::int32_t baud) {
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

int ProbeWaitMs(const Bytes& probe, std::int32_t baud, int recvGapMs, int pollMs) {
    const int legacy = LegacyProbeWaitMs(static_cast<int>(probe.size()), baud);
    if (baud <= 0)
        return legacy;
    const double onLine =
        LineMs(static_cast<int>(probe.size()), baud) + LineMs(ExpectedAnswerBytes(probe), baud);
    const int heard = static_cast<int>(std::ceil(onLine)) + kModuleTurnaroundMs + recvGapMs +
                      2 * pollMs + kProbeWaitMarginMs;
    return std::max(legacy, heard);
}

}  // namespace tqm
