#include "cli/probe.h"

#include <algorithm>
#include <cmath>

#include "cli/command_util.h"
#include "cli/session.h"
#include "module/registers.h"
#include "serial/network_port.h"

namespace tqm {

// The rates the module can be set to (its baud list), fastest first: a module straight from
// the factory (9600) or set up for a production line is found after few tries.
std::vector<std::int32_t> ModuleRates() {
    std::vector<std::int32_t> rates;
    for (int pos = kModuleBaudListSize - 1; pos >= 0; --pos) {
        if (const auto rate = ModuleBaudAt(static_cast<std::uint16_t>(pos)))
            rates.push_back(*rate);
    }
    return rates;
}

namespace {
// The module answers within a few milliseconds; the probe's wait need not be the response
// time-out of a read unless the user asks for it.
std::uint32_t ProbeWaitMs(const CommonOptions& o) {
    return o.timeoutGiven ? o.timeoutMs : 100;
}

// The station that answered the probe at the link's rate, asked again: a rate is credited only
// when a second probe is answered too, from the same station. An answer that came late from the
// rate tried before, or a frame that only looked like one (another station's auto-sent frame of
// protocol 2 has its shape), is not answered again; after such a frame a third probe may still
// agree with an earlier one. `lost` tells a port that went away.
std::optional<std::uint8_t> ProbeAt(Link& link, std::uint32_t waitMs, bool& lost) {
    const Request probe = ReadRequest(0, reg::kTemperature, 5);
    // A line that never goes quiet (a device babbling, another master) would hold a probe for
    // ever. The cap is what an answered probe takes at most where only the module talks: two
    // quiet gaps of 3.5 characters, a frame of the module's own as long as the answer, the probe,
    // the wait and the answer, and 40 ms for the adapter to hand bytes over (at 1200 baud
    // 375 + 100 + 40 = 515 ms with the default wait).
    const double characters = 7.0 + static_cast<double>(Frame(probe).size()) +
                              2.0 * static_cast<double>(ExpectedReplyLength(probe));
    const auto capMs = static_cast<std::uint32_t>(
        std::ceil(characters * static_cast<double>(link.CharUs()) / 1000.0) + waitMs + 40);
    std::vector<std::uint8_t> stations;
    for (int ask = 0; ask < 3; ++ask) {
        const Outcome o = link.Exchange(probe, waitMs, capMs);
        lost = PortFailed(o);
        if (!o.ok())
            return std::nullopt;
        if (std::find(stations.begin(), stations.end(), o.station) != stations.end())
            return o.station;
        stations.push_back(o.station);
    }
    return std::nullopt;
}
}  // namespace

void Progress(CommandContext& c, const QString& text) {
    if (!c.env.progress)
        return;
    // One line, rewritten in place.
    c.env.err << '\r' << text << QStringLiteral("\x1b[K");
    c.env.err.flush();
}

void EndProgress(CommandContext& c) {
    if (!c.env.progress)
        return;
    c.env.err << QStringLiteral("\r\x1b[K");
    c.env.err.flush();
}

std::optional<Found> ProbePort(CommandContext& c, int port, bool& openFailed) {
    openFailed = false;
    Link link(c.env.serial, c.env.clock);
    UseLineOptions(c, link);
    // Behind a device server or a gateway the rate is the server's: every rate would seem to
    // answer. The probe goes once, at the command's own settings.
    const bool network = IsNetworkDevice(c.env.serial.sio_devicePath(port));
    const std::vector<std::int32_t> rates =
        network ? std::vector<std::int32_t>{c.common.line.baud} : ModuleRates();
    for (const std::int32_t rate : rates) {
        if (c.env.interrupted())
            return std::nullopt;
        LineSettings line = c.common.line;
        line.baud = rate;
        QString why;
        if (!link.isOpen() ? !link.Open(port, line, why) : !link.SetLine(line, why)) {
            if (!link.isOpen()) {
                openFailed = true;
                return std::nullopt;
            }
            continue;  // a rate this port does not take
        }
        Progress(c, QStringLiteral("scanning %1 at %2 baud").arg(PortName(port)).arg(rate));
        bool lost = false;
        const std::optional<std::uint8_t> station = ProbeAt(link, ProbeWaitMs(c.common), lost);
        if (lost) {
            openFailed = true;
            return std::nullopt;
        }
        if (station)
            return Found{port, rate, *station};
    }
    return std::nullopt;
}

}  // namespace tqm
