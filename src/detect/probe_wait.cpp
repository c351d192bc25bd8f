#include "detect/probe_wait.h"

#include <algorithm>
#include <cmath>

namespace tqm {

namespace {

// Silence that ends an RTU frame: 3.5 characters, held at 1.75 ms above 19200 baud, where
// 3.5 characters would be too short for a slave's timer to tell.
constexpr double kFrameEndChars = 3.5;
constexpr double kMinFrameEndMs = 1.75;
// Rounding leaves a sum like 116.666... + 33.333... a hair above 150.
constexpr double kRoundingSlackMs = 1e-9;

double CharMs(std::int32_t baud) {
    return kScanBitsPerChar * 1000.0 / baud;
}

}  // namespace

// The time-outs, from the probe's last byte on the line: silence and first character rounded
// up, then 150 ms turnaround and 20 ms read latency.
//
//   rate    silence + first char        time-out
//   300     116.67 + 33.33 = 150.00     150 + 170 = 320
//   600      58.33 + 16.67 =  75.00      75 + 170 = 245
//   1200     29.17 +  8.33 =  37.50      38 + 170 = 208
//   2400     14.58 +  4.17 =  18.75      19 + 170 = 189
//   4800      7.29 +  2.08 =   9.38      10 + 170 = 180
//   9600      3.65 +  1.04 =   4.69       5 + 170 = 175
//   19200     1.82 +  0.52 =   2.34       3 + 170 = 173
//   38400     1.75 +  0.26 =   2.01       3 + 170 = 173
//   57600     1.75 +  0.17 =   1.92       2 + 170 = 172
//   115200    1.75 +  0.09 =   1.84       2 + 170 = 172
//
// A silent port costs its ten probes (8 bytes each: 266.67, 133.33, 66.67, 33.33, 16.67, 8.33,
// 4.17, 2.08, 1.39 and 0.69 ms on the line) and their time-outs, 533.33 + 2007 = 2540.33 ms;
// 56000 is refused without a probe, and a try begins as the last one ends. The window's tick
// clock counts whole milliseconds, so each try ends on the millisecond after its deadline:
// 587 + 379 + 275 + 223 + 197 + 184 + 178 + 176 + 174 + 173 = 2546 ms a port, inside the 3.4 s
// a silent port may cost, and 16 x 2546 ms = 40.7 s for all sixteen. A try that is answered
// sends a second probe to confirm, which costs the same again at most.
int ProbeTimeoutMs(std::int32_t baud) {
    if (baud <= 0)
        return kTurnaroundAllowanceMs + kReadLatencyMs;
    const double c = CharMs(baud);
    const double firstByteMs = std::max(kFrameEndChars * c, kMinFrameEndMs) + c;
    return static_cast<int>(std::ceil(firstByteMs - kRoundingSlackMs)) + kTurnaroundAllowanceMs +
           kReadLatencyMs;
}

// The caps of the scan's probe (8 bytes) and answer (15 bytes): 45 characters (two quiet gaps
// of 3.5, a frame of the module's own as long as the answer before the probe, the probe, the
// answer) and two read latencies on top of the time-out:
//
//   rate    45 characters     cap
//   300     1500.00           1500 + 320 + 40 = 1860
//   1200     375.00            375 + 208 + 40 =  623
//   9600      46.88             47 + 175 + 40 =  262
//   115200     3.91              4 + 172 + 40 =  216
//
// A try sends at most two probes, so a try held by the line ends within 3.72 s at 300 baud and
// within 0.53 s from 9600 up, where it would never have ended.
int ProbeCapMs(int probeBytes, int answerBytes, std::int32_t baud) {
    constexpr double kQuietChars = 2 * kFrameEndChars;
    const double c = CharMs(baud > 0 ? baud : 300);
    const double onLine = (kQuietChars + probeBytes + 2.0 * answerBytes) * c;
    return static_cast<int>(std::ceil(onLine - kRoundingSlackMs)) + ProbeTimeoutMs(baud) +
           2 * kReadLatencyMs;
}

double SilentTryMs(int probeBytes, std::int32_t baud) {
    const double onLine = baud > 0 ? probeBytes * CharMs(baud) : 0.0;
    return onLine + ProbeTimeoutMs(baud);
}

}  // namespace tqm
