#pragma once

#include <cstdint>

#include "rtu/bytes.h"

namespace tqm {

// Shortest wait the engine ever arms after a probe.
constexpr int kMinProbeWaitMs = 100;
// Time the module may take between the last byte of a request and the first byte of its answer.
constexpr int kModuleTurnaroundMs = 100;
// Slack for timer jitter and a loaded machine.
constexpr int kProbeWaitMarginMs = 50;

// The historical wait: 4.5 times the probe's own time on the line at 10 bits a byte, rounded
// half to even, never below 100 ms (1200 ms at 300 baud for eight bytes, 100 ms from 4800 up).
int LegacyProbeWaitMs(int probeBytes, std::int32_t baud);

// Bytes of the answer a probe asks for: a read of N registers is answered by address, function,
// byte count, 2N data bytes and the CRC (15 bytes for the five-register probe); anything else
// is taken to be echoed, as a write is.
int ExpectedAnswerBytes(const Bytes& probe);

// How long the engine waits after writing a probe before it gives the try up, in ms.
//
// The serial object only signals the end of an answer at a poll that finds more than recvGapMs
// of silence since the poll that read the last byte. That poll comes up to one poll period
// after the byte, and the signal at the first poll strictly more than recvGapMs after it, up to
// recvGapMs plus one more period later (recvGapMs 100 and polls every 50 ms: 150 ms after the
// reading poll, 200 ms after the byte at worst). So an answering module is only heard once the
// probe has gone out, the module has turned round, its answer has come in and that detection
// has run:
//     probe time + answer time + turnaround + recvGapMs + 2 polls + margin
// which is 352 ms at 115200 baud and 374 ms at 9600 for the usual probe. The 4.5-probe-times
// wait alone (100 ms from 4800 baud up, 150 ms at 2400) runs out long before that signal, and
// the answer would then be credited to whatever try is current when the signal finally comes.
// The longer of the two is used, so the wait is never shorter than it always was.
int ProbeWaitMs(const Bytes& probe, std::int32_t baud, int recvGapMs, int pollMs);

}  // namespace tqm
