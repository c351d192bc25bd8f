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

// The probe (a broadcast read of the five registers from 0x0000, as the window's detection
// sends it) at each rate of the module in turn, at the parity and stop bits of the options; a
// rate counts once a second probe at it is answered too, from the same station.
//
// The first pass waits 100 ms at each rate for the answer's first byte, what a quick module
// needs; after its last rate it listens until the ceiling (--timeout) has passed since the last
// probe. When anything was heard that answered no probe in time (a late answer lands in a later
// rate's wait, garbled or whole), a second pass asks every rate again waiting the ceiling, those
// before where it was heard first. A probe that confirms an answer waits what that answer's
// turnaround showed the station needs. `openFailed` tells a port that does not open or went away.
std::optional<Found> ProbePort(CommandContext& c, int port, bool& openFailed);

// A progress line on stderr, rewritten in place; only when stderr is a terminal.
void Progress(CommandContext& c, const QString& text);
void EndProgress(CommandContext& c);

}  // namespace tqm
