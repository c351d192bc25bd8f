#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/commands.h"

namespace tqm {

// A module that answered the probe: where, at which rate, from which station address.
struct Found {
    int port = 0;
    std::int32_t baud = 0;
    std::uint8_t station = 0;
};

// The rates the module can be set to, fastest first.
std::vector<std::int32_t> ModuleRates();

// What the probes of one command have learned of the modules on its lines: the slowest
// turnaround an answer showed (from the probe's end to the answer's first byte). A later probe
// waits at least what that needs in its quick pass, so a line of slow modules is not looked at
// twice for each of them.
struct ProbeLearning {
    std::uint64_t worstTurnaroundUs = 0;  // 0: nothing answered yet
};

// The probe (a broadcast read of the five registers from 0x0000, as the window's detection
// sends it) at each rate of the module in turn, at the parity and stop bits of the options; a
// rate counts once a second probe at it is answered too, from the same station.
//
// The first pass waits for a first byte what a quick module needs (kQuickWaitMs, or what
// `learning` says the modules here need); after its last rate it listens until the ceiling
// (--timeout) has passed since the last probe. When anything was heard that answered no probe
// in time (a late answer lands in a later rate's wait, garbled or whole), a second pass asks
// every rate again at the ceiling, those before where it was heard first. `openFailed` tells a
// port that does not open or went away.
std::optional<Found> ProbePort(CommandContext& c, int port, bool& openFailed,
                               ProbeLearning* learning = nullptr);

// A progress line on stderr, rewritten in place; only when stderr is a terminal.
void Progress(CommandContext& c, const QString& text);
void EndProgress(CommandContext& c);

}  // namespace tqm
