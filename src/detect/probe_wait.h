#pragma once

#include <cstdint>

namespace tqm {

// The longest module turnaround every try hears: from the moment the module has seen the end
// of the probe (3.5 characters of silence) to the start of its answer.
constexpr int kTurnaroundAllowanceMs = 150;

// What may pass between the arrival of a byte and its read: a USB adapter holds received bytes
// for its latency timer (16 ms on FTDI chips), and the tick clock and the timers count whole
// milliseconds.
constexpr int kReadLatencyMs = 20;

// Bits of one character of the scan's 8N1 line: start bit, eight data bits, stop bit.
constexpr int kScanBitsPerChar = 10;

// The time-out of a probe at `baud`, in ms after its last byte has gone out, which is where the
// exchange starts counting. It covers what comes before the module's first byte can be read:
// the silence that ends the probe for the module (3.5 characters, at least 1.75 ms), the
// turnaround allowance, the first character itself (rounded up to the millisecond together) and
// the read latency. Once that byte is in, the exchange waits for the rest of the answer by
// itself, so the answer's length costs nothing here.
int ProbeTimeoutMs(std::int32_t baud);

// What a try that hears nothing keeps its port for: the probe on the line (`probeBytes`
// characters) and then its time-out, in ms.
double SilentTryMs(int probeBytes, std::int32_t baud);

// The longest one probe may hold its try, in ms from its submission: what an answered probe
// takes at most on a line where only the module talks, so only a line that never goes quiet
// (another master polling) or bytes that never stop reach it. It covers the quiet the exchange
// keeps before it sends (bytes the driver held end at 3.5 characters of silence, then 3.5
// more), one frame of the module's own as long as the answer (an auto-sent one) before the
// probe can go, the probe (`probeBytes`), its time-out, the answer (`answerBytes`), and the
// read latency of the answer's last bytes on top of that of its first.
int ProbeCapMs(int probeBytes, int answerBytes, std::int32_t baud);

// How long a try may go on after 停止查找: one that ends within it ends as it would (a module
// being confirmed is still found); past it the try is cut and the scan ends.
constexpr int kStopGraceMs = 500;

}  // namespace tqm
