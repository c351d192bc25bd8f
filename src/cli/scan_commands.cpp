// The commands that wait on the line: scan, watch and provision.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>
#include <optional>
#include <vector>

#include "bus/line_timing.h"
#include "bus/station_stats.h"
#include "cli/command_util.h"
#include "cli/commands.h"
#include "cli/probe.h"
#include "cli/session.h"
#include "module/registers.h"
#include "module/value_text.h"
#include "serial/network_line.h"

namespace tqm {

namespace {

// A network line's rate is the server's, not found by the scan: null.
QJsonObject FoundJson(const Found& f, const QString& port, bool network) {
    return QJsonObject{{QStringLiteral("port"), port},
                       {QStringLiteral("baud"), network ? QJsonValue() : QJsonValue(f.baud)},
                       {QStringLiteral("address"), f.station}};
}

}  // namespace

int RunScan(CommandContext& c) {
    std::vector<PortRef> ports;
    for (int i = 1; i < c.args.size(); ++i) {
        PortRef p;
        const int resolved = ResolvePort(c, c.args[i], p);
        if (resolved != kExitOk)
            return resolved;
        ports.push_back(p);
    }
    if (ports.empty()) {
        for (int p = 1; p <= 16; ++p)
            ports.push_back({p, PortName(p)});
    }
    QJsonArray json;
    int found = 0;
    for (const PortRef& port : ports) {
        bool openFailed = false;
        const std::optional<Found> f = ProbePort(c, port.number, openFailed);
        if (c.env.interrupted()) {
            EndProgress(c);
            return c.fail(QStringLiteral("scan: interrupted"), kExitStopped);
        }
        if (!f)
            continue;
        ++found;
        EndProgress(c);
        const bool network = IsNetworkDevice(c.env.serial.sio_devicePath(port.number));
        if (c.common.json)
            json.append(FoundJson(*f, port.name, network));
        else if (network)
            c.env.out << port.name << ": station address " << f->station
                      << " (the line's rate is set on the server)\n";
        else
            c.env.out << port.name << ": " << f->baud << " baud, station address " << f->station
                      << '\n';
        c.env.out.flush();
    }
    EndProgress(c);
    if (c.common.json)
        c.env.out << QJsonDocument(json).toJson(QJsonDocument::Compact) << '\n';
    if (found == 0)
        return c.fail(QStringLiteral("no module found"), kExitFailed);
    return kExitOk;
}

namespace {

// One CSV line (when the temperature was heard, and what it was) or, with --json, one JSON
// object a line: the time with its UTC offset, the station it came from, the temperature as a
// number or the sensor's error as {"error": ...}, as `read --json` gives it.
void PrintTemperature(CommandContext& c, std::uint8_t station, std::uint16_t raw) {
    const RegisterInfo& reg = RegisterAt(reg::kTemperature);
    if (c.common.json) {
        const QJsonObject sample{{QStringLiteral("time"), IsoTime(QDateTime::currentDateTime())},
                                 {QStringLiteral("station"), station},
                                 {QStringLiteral("temperature"), RawJson(reg, raw)}};
        c.env.out << QJsonDocument(sample).toJson(QJsonDocument::Compact) << '\n';
    } else {
        c.env.out << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ','
                  << FormatValue(reg, raw) << '\n';
    }
    c.env.out.flush();
}

// A read that got no temperature is a line too, in the same form: with --json
// {"time":…,"station":2,"error":"no reply"}, else the time and the reason.
void PrintFailedRead(CommandContext& c, std::uint8_t station, const QString& why) {
    if (c.common.json) {
        const QJsonObject line{{QStringLiteral("time"), IsoTime(QDateTime::currentDateTime())},
                               {QStringLiteral("station"), station},
                               {QStringLiteral("error"), why}};
        c.env.out << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
    } else {
        c.env.out << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ',' << why
                  << '\n';
    }
    c.env.out.flush();
}

// Reads the temperature every `every` seconds (0: never) and, in between, takes it from the
// frames the module sends by itself, until `count` lines (0: until interrupted); a read that
// fails is a line as well, so a silent station ends the count too.
int Watch(CommandContext& c, Link& link, double every, int count) {
    Session s(link, c.common.address, c.common.timeoutMs);
    // Frames the module sent by itself, as the link heard them: while it waits, and during a
    // read too.
    std::deque<AutoSentFrame> heard;
    const int listening =
        link.AutoSent.connect([&heard](const AutoSentFrame& a) { heard.push_back(a); });
    struct Unlisten {
        Link& link;
        int id;
        ~Unlisten() { link.AutoSent.disconnect(id); }
    } unlisten{link, listening};

    const auto everyUs = static_cast<std::uint64_t>(every * 1e6);
    int lines = 0;
    const auto done = [&] { return count != 0 && lines >= count; };
    std::uint64_t nextRead = c.env.clock.NowUs();
    for (;;) {
        for (; !heard.empty() && !done(); heard.pop_front(), ++lines)
            PrintTemperature(c, heard.front().station, heard.front().temperature);
        if (done())
            return kExitOk;
        // Every line heard so far is printed; the exit says the watch was stopped.
        if (c.env.interrupted())
            return FailInterrupted(c, QStringLiteral("watch"));
        const std::uint64_t now = c.env.clock.NowUs();
        if (every > 0 && now >= nextRead) {
            const Outcome o = s.Read(reg::kTemperature);
            if (PortFailed(o))
                return FailPort(c, c.args[1], o.Why());
            if (EndedByInterruption(c, o))
                continue;  // no line for a read that never ended
            if (o.ok())
                PrintTemperature(c, o.station, o.value);
            else
                PrintFailedRead(c, c.common.address, o.Why());
            ++lines;
            nextRead += everyUs;
            if (nextRead < c.env.clock.NowUs())
                nextRead = c.env.clock.NowUs() + everyUs;
            continue;
        }
        if (!link.Listen(every > 0 ? nextRead - now : 1000000))
            return FailPort(c, c.args[1], QStringLiteral("port lost"));
    }
}

// Several stations on one line, read in turn: one CSV line a round, a column per station (the
// value, or why there is none), or a JSON line per read. Every `every` seconds a round; with 0,
// round after round as fast as the line allows. The statistics of each station go to stderr at
// the end, and whenever they are asked for.
int WatchSeveral(CommandContext& c, Link& link, double every, int count) {
    const RegisterInfo& temperature = RegisterAt(reg::kTemperature);
    const Request probe = ReadRequest(c.common.addresses.front(), reg::kTemperature);
    const std::uint64_t wireUs =
        WireUs(link.Line(), 8) + WireUs(link.Line(), ExpectedReplyLength(probe));
    StationStatsTable stats;
    // What the line brings while a station's read is out is that station's: its echo, frames
    // nobody asked for.
    StationStats* reading = nullptr;
    const LineEventsWatch events(
        link,
        [&reading] {
            if (reading != nullptr)
                ++reading->echoes;
        },
        [&reading] {
            if (reading != nullptr)
                ++reading->unasked;
        });
    const auto everyUs = static_cast<std::uint64_t>(every * 1e6);
    std::uint64_t nextRound = c.env.clock.NowUs();
    int rounds = 0;
    const auto end = [&](int code) {
        c.env.err << stats.Text();
        c.env.err.flush();
        return code;
    };
    // The statistics of what was done, then why it ended, as the last line.
    const auto interrupted = [&] {
        end(kExitOk);
        return FailInterrupted(c, QStringLiteral("watch"));
    };
    while (count == 0 || rounds < count) {
        if (c.env.interrupted())
            return interrupted();
        if (c.env.statisticsAsked()) {
            c.env.err << stats.Text();
            c.env.err.flush();
        }
        const std::uint64_t now = c.env.clock.NowUs();
        if (now < nextRound) {
            if (!link.Listen(std::min<std::uint64_t>(nextRound - now, 100000)))
                return end(FailPort(c, c.args[1], QStringLiteral("port lost")));
            continue;
        }
        QStringList columns{QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)};
        for (const std::uint8_t station : c.common.addresses) {
            // Each station waits what it has shown it needs, within --timeout.
            reading = &stats.at(station);
            const Outcome o = link.Exchange(ReadRequest(station, reg::kTemperature), 0);
            reading = nullptr;
            // From the write, less the request's and the answer's characters.
            const std::uint64_t took = c.env.clock.NowUs() - link.LastSentUs();
            if (PortFailed(o))
                return end(FailPort(c, c.args[1], o.Why()));
            // A round cut short is no round: the lines before it are what was done.
            if (EndedByInterruption(c, o))
                return interrupted();
            stats.at(station).Record(o, took > wireUs ? took - wireUs : 0);
            stats.at(station).Learned(link.Timing());
            if (c.common.json && o.ok())
                PrintTemperature(c, station, o.value);
            else if (c.common.json)
                PrintFailedRead(c, station, o.Why());
            columns << (o.ok() ? FormatValue(temperature, o.value) : o.Why());
        }
        if (!c.common.json) {
            c.env.out << columns.join(QLatin1Char(',')) << '\n';
            c.env.out.flush();
        }
        ++rounds;
        nextRound = every > 0 ? std::max(nextRound + everyUs, c.env.clock.NowUs()) : 0;
    }
    return end(kExitOk);
}

}  // namespace

int RunWatch(CommandContext& c) {
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("watch: tqm8lk-cli watch PORT"), kExitUsage);
    double every = 0;
    int count = 0;
    int refused = ReadSecondsOption(c, QStringLiteral("every"), every);
    if (refused == kExitOk)
        refused = ReadCountOption(c, count);
    if (refused != kExitOk)
        return refused;
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    if (c.common.addresses.size() > 1) {
        if (!c.common.json) {
            QStringList header{QStringLiteral("time")};
            for (const std::uint8_t station : c.common.addresses)
                header << QStringLiteral("station %1").arg(station);
            c.env.out << header.join(QLatin1Char(',')) << '\n';
        }
        return WatchSeveral(c, link, every, count);
    }
    if (!c.common.json)
        c.env.out << "time,temperature\n";
    return Watch(c, link, every, count);
}

}  // namespace tqm
