#include "cli/probe.h"

#include <algorithm>
#include <cmath>

#include "bus/line_timing.h"
#include "cli/command_util.h"
#include "cli/session.h"
#include "module/registers.h"
#include "serial/network_line.h"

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

// The first pass's wait for an answer's first byte: a module that answers in a few
// milliseconds, behind a USB adapter's 16 ms latency timer, starts well within it, so a line of
// such modules is found at the cost of one short probe a rate. A slower module's answer comes
// into a later rate's wait (or the listen after the last) and sends the probe round again at
// the ceiling. Waiting longer at every rate because one module was slow would cost each silent
// look at a line (provision's wait for the module to be taken off) more than the second pass.
constexpr std::uint32_t kQuickWaitMs = 100;
// How long the listen after the last rate looks at the line at a time: it ends soon after
// something is heard.
constexpr std::uint64_t kListenSliceUs = 20000;

struct RateProbe {
    std::optional<std::uint8_t> station;
    bool heard = false;  // something came that was no confirmed answer
    bool lost = false;   // the port went away
};

// The station that answered the probe at the link's rate, asked again: a rate is credited only
// when a second probe is answered too, from the same station. An answer that came late from the
// rate tried before, or a frame that only looked like one (another station's auto-sent frame of
// protocol 2 has its shape), is not answered again; after such a frame a third probe may still
// agree with an earlier one. The first probe waits `firstWaitMs` for its answer's first byte;
// the others what the first answer showed the station needs (twice its turnaround), at least as
// long.
RateProbe ProbeAt(Link& link, std::uint32_t firstWaitMs, std::uint32_t ceilingMs) {
    const Request probe = ReadRequest(0, reg::kTemperature, 5);
    const std::size_t unaskedBefore = link.UnaskedHeard();
    RateProbe r;
    std::uint32_t waitMs = firstWaitMs;
    std::vector<std::uint8_t> stations;
    for (int ask = 0; ask < 3; ++ask) {
        // A line that never goes quiet (a device babbling, another master) would hold a probe
        // for ever. The cap is what an answered probe takes at most where only the module
        // talks: two quiet gaps of 3.5 characters, a frame of the module's own as long as the
        // answer, the probe, the wait and the answer, and 40 ms for the adapter to hand bytes
        // over (at 1200 baud 375 + 100 + 40 = 515 ms with the quick wait).
        const double characters = 7.0 + static_cast<double>(Frame(probe).size()) +
                                  2.0 * static_cast<double>(ExpectedReplyLength(probe));
        const auto capMs = static_cast<std::uint32_t>(
            std::ceil(characters * static_cast<double>(link.CharUs()) / 1000.0) + waitMs + 40);
        const Outcome o = link.Exchange(probe, waitMs, capMs);
        r.lost = PortFailed(o);
        if (r.lost)
            return r;
        const std::optional<std::uint64_t> turnaround =
            TurnaroundSeenUs(link.Line(), probe, o, link.FirstByteAfterSentUs());
        if (!o.ok()) {
            // Bytes that made no answer in time, or an answer not confirmed: something at this
            // rate or one tried before is on the line.
            r.heard = r.heard || ask > 0 || o.kind != Outcome::Kind::TimedOut;
            break;
        }
        if (turnaround)
            waitMs = std::max(waitMs, FirstByteWaitMs(link.Line(), *turnaround * 2, ceilingMs));
        if (std::find(stations.begin(), stations.end(), o.station) != stations.end()) {
            r.station = o.station;
            return r;
        }
        stations.push_back(o.station);
    }
    r.heard = r.heard || link.UnaskedHeard() != unaskedBefore;
    return r;
}

// After the first pass's last rate: the line until the ceiling has passed since the last
// probe went out, so a module slower than the quick wait at that rate (or one just before it)
// is heard too. True when something was; `lost` when the port went away.
bool HeardLate(Link& link, LineClock& clock, std::uint32_t ceilingMs, bool& lost) {
    const std::size_t before = link.UnaskedHeard();
    const std::uint64_t endUs = link.LastSentUs() + WireUs(link.Line(), 8) +
                                std::uint64_t{ceilingMs} * 1000 + link.CharUs();
    // Listen returns at once when interrupted: the loop ends there too.
    while (link.UnaskedHeard() == before && clock.NowUs() < endUs && !link.interrupted()) {
        if (!link.Listen(std::min(kListenSliceUs, endUs - clock.NowUs()))) {
            lost = true;
            return false;
        }
    }
    return link.UnaskedHeard() != before;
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
    const std::uint32_t ceilingMs = c.common.timeoutMs;
    // A ceiling at or below the quick wait leaves nothing for a second pass to add.
    const std::uint32_t quickWaitMs = std::min(kQuickWaitMs, ceilingMs);
    Link link(c.env.serial, c.env.clock);
    UseLineOptions(c, link);
    // Behind a device server or a gateway the rate is the server's: every rate would seem to
    // answer. The probe goes at the command's own settings only.
    const bool network = IsNetworkDevice(c.env.serial.sio_devicePath(port));
    const std::vector<std::int32_t> rates =
        network ? std::vector<std::int32_t>{c.common.line.baud} : ModuleRates();
    // Sets the link to rates[i]; false when the port cannot take it (openFailed set when the
    // port did not open at all).
    const auto setRate = [&](std::size_t i) {
        LineSettings line = c.common.line;
        line.baud = rates[i];
        QString why;
        if (!link.isOpen() ? link.Open(port, line, why) : link.SetLine(line, why))
            return true;
        openFailed = !link.isOpen();
        return false;
    };
    // Probes rates[i], waiting the quick pass's time or the ceiling; a Found, or nothing.
    std::size_t firstHeard = rates.size();
    const auto probeRate = [&](std::size_t i, bool ceiling) -> std::optional<Found> {
        const std::uint32_t waitMs = ceiling ? ceilingMs : quickWaitMs;
        Progress(c, QStringLiteral("scanning %1 at %2 baud").arg(PortName(port)).arg(rates[i]));
        const RateProbe r = ProbeAt(link, waitMs, ceilingMs);
        if (r.lost) {
            openFailed = true;
            return std::nullopt;
        }
        if (r.heard)
            firstHeard = std::min(firstHeard, i);
        if (!r.station)
            return std::nullopt;
        return Found{port, rates[i], *r.station};
    };

    for (std::size_t i = 0; i < rates.size(); ++i) {
        if (c.env.interrupted())
            return std::nullopt;
        if (!setRate(i)) {
            if (openFailed)
                return std::nullopt;
            continue;  // a rate this port does not take
        }
        const std::optional<Found> f = probeRate(i, false);
        if (f || openFailed)
            return f;
    }
    if (!link.isOpen() || quickWaitMs >= ceilingMs)
        return std::nullopt;  // the first pass waited the ceiling already
    bool lost = false;
    const bool late = HeardLate(link, c.env.clock, ceilingMs, lost);
    if (lost) {
        openFailed = true;
        return std::nullopt;
    }
    if (firstHeard == rates.size() && !late)
        return std::nullopt;  // a silent line: nothing answers at any rate
    for (const std::size_t i : LateAnswerRoundOrder(rates.size(), firstHeard)) {
        if (c.env.interrupted())
            return std::nullopt;
        if (!setRate(i)) {
            if (openFailed)
                return std::nullopt;
            continue;
        }
        const std::optional<Found> f = probeRate(i, true);
        if (f || openFailed)
            return f;
    }
    return std::nullopt;
}

}  // namespace tqm
