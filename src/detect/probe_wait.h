#pragma once

#include <cstdint>

#include "rtu/bytes.h"

namespace tqm {

// Shortest wait the engine ever arms after a probe.
constexpr int kMinProbeWaitMs = 100;

// The longest module turnaround the first deadline of a try hears at every rate: from the
// moment the module has seen the end of the probe (3.5 characters of silence) to the start of
// its answer.
//
// Chosen from the scan's cost, measured by bench/bench_scan: a port that is present but silent
// costs the first deadlines of its ten probes plus eleven 10 ms steps between tries. Where the
// 4.5-probe-times wait is long (1200 ms at 300 baud, 600 at 600, 300 at 1200) it already covers
// such a turnaround, so the allowance only lengthens the seven tries from 2400 baud up, by
// 150 ms and the few milliseconds the probe, its end and the first answer byte take on the line
// there (53, 27, 14, 7, 5, 4 and 3 ms): 1200 + 600 + 300 + 7 x 150 + 113 + 110 = 3373 ms a
// port, inside the 3.4 s a silent port may cost (16 such ports: 300 + 16 x 3373 = 54.3 s,
// inside 55 s). The next whole ten, 160 ms, would cost 3443 ms. The same bench measures the
// turnaround each rate then hears in its own try: 195 ms at 1200 baud, 150 ms from 2400 to
// 38400, 149 ms at 57600 and 115200 (where the simulated line hands the request to the module
// on the next whole millisecond).
// A module that answers later than this is not found at that rate, and its late answer is
// never credited to the try it belongs to.
constexpr int kTurnaroundAllowanceMs = 150;

// The historical wait: 4.5 times the probe's own time on the line at 10 bits a byte, rounded
// half to even, never below 100 ms (1200 ms at 300 baud for eight bytes, 100 ms from 4800 up).
int LegacyProbeWaitMs(int probeBytes, std::int32_t baud);

// Bytes of the answer a probe asks for: a read of N registers is answered by address, function,
// byte count, 2N data bytes and the CRC (15 bytes for the five-register probe); anything else
// is taken to be echoed, as a write is.
int ExpectedAnswerBytes(const Bytes& probe);

// The first deadline of a try, in ms after the probe is written: the historical wait plus what
// a module answering kTurnaroundAllowanceMs after the probe still needs beyond it. The
// module's first byte is on the line once the probe (8 bytes), the silence that ends it (3.5
// characters, at least 1.75 ms) and the first byte itself have passed and the module has
// turned round: 14 + 150 = 164 ms at 9600, 3 + 150 = 153 ms at 115200, while at 1200 baud and
// below the historical wait alone is longer. The engine reads the port at this instant;
// no byte since the probe ends the try as a time-out.
int FirstDeadlineMs(const Bytes& probe, std::int32_t baud);

// How long a try that has heard bytes by its first deadline waits on for the end of their
// burst: the whole expected answer on the line, the serial object's end-of-burst detection
// (recvGapMs of silence seen at a poll, so up to two polls after the gap) and a 50 ms margin:
// 500 + 100 + 100 + 50 = 750 ms at 300 baud, 16 + 250 = 266 ms at 9600. A burst still going
// on then (a stream of noise) is taken as it stands.
int AnswerCapMs(const Bytes& probe, std::int32_t baud, int recvGapMs, int pollMs);

}  // namespace tqm
