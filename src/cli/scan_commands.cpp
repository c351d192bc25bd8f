// The commands that wait on the line: scan, watch and provision.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>
#include <optional>
#include <vector>

#include "cli/command_util.h"
#include "cli/commands.h"
#include "cli/probe.h"
#include "cli/session.h"
#include "module/registers.h"
#include "module/value_text.h"

namespace tqm {

namespace {

QJsonObject FoundJson(const Found& f, const QString& port) {
    return QJsonObject{{QStringLiteral("port"), port},
                       {QStringLiteral("baud"), f.baud},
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
        if (c.common.json)
            json.append(FoundJson(*f, port.name));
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
        const QDateTime now = QDateTime::currentDateTime();
        const QJsonObject sample{
            {QStringLiteral("time"),
             now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs)},
            {QStringLiteral("station"), station},
            {QStringLiteral("temperature"), RawJson(reg, raw)}};
        c.env.out << QJsonDocument(sample).toJson(QJsonDocument::Compact) << '\n';
    } else {
        c.env.out << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ','
                  << FormatValue(reg, raw) << '\n';
    }
    c.env.out.flush();
}

// Reads the temperature every `every` seconds (0: never) and, in between, takes it from the
// frames the module sends by itself, until `count` lines (0: until interrupted).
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
        if (done() || c.env.interrupted())
            return kExitOk;  // an interrupt is the usual end of a watch
        const std::uint64_t now = c.env.clock.NowUs();
        if (every > 0 && now >= nextRead) {
            const Outcome o = s.Read(reg::kTemperature);
            if (PortFailed(o))
                return FailPort(c, c.args[1], o.Why());
            if (o.ok()) {
                PrintTemperature(c, o.station, o.value);
                ++lines;
            } else {
                c.env.err << "temperature: " << o.Why() << '\n';
            }
            nextRead += everyUs;
            if (nextRead < c.env.clock.NowUs())
                nextRead = c.env.clock.NowUs() + everyUs;
            continue;
        }
        if (!link.Listen(every > 0 ? nextRead - now : 1000000))
            return FailPort(c, c.args[1], QStringLiteral("port lost"));
    }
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
    if (!c.common.json)
        c.env.out << "time,temperature\n";
    return Watch(c, link, every, count);
}

}  // namespace tqm
