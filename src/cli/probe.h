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
// rate counts once a second probe at it is answered too. `openFailed` tells a port that does
// not open or went away.
std::optional<Found> ProbePort(CommandContext& c, int port, bool& openFailed);

// A progress line on stderr, rewritten in place; only when stderr is a terminal.
void Progress(CommandContext& c, const QString& text);
void EndProgress(CommandContext& c);

}  // namespace tqm
