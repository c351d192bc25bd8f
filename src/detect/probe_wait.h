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

}  // namespace tqm
