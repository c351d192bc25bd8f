// provision: module after module on one port, each found, set up, restarted, found again at its
// new settings and checked; one result row each.

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <optional>
#include <vector>

#include "cli/command_util.h"
#include "cli/commands.h"
#include "cli/probe.h"
#include "module/registers.h"
#include "module/value_text.h"

namespace tqm {

namespace {

// After the restart the module boots; it is asked for its temperature at its new settings until
// it answers or this much time has passed.
constexpr std::uint64_t kBootWaitUs = 3000000;
// Between two scans of an empty line.
constexpr std::uint64_t kIdleScanGapUs = 500000;

struct Row {
    QString id;
    std::vector<std::pair<const RegisterInfo*, std::optional<std::uint16_t>>> values;
    QString temperature;
    bool pass = false;
    QString why;
};

// The settings in the order they are written: the station address last, since the module
// answers from the new one at once.
std::vector<Setting> WriteOrder(std::vector<Setting> settings) {
    std::stable_partition(settings.begin(), settings.end(),
                          [](const Setting& s) { return s.reg->address != reg::kAddress; });
    return settings;
}

QString Csv(const QString& field) {
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')))
        return field;
    QString q = field;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void PrintHeader(CommandContext& c, const std::vector<Setting>& settings) {
    if (c.common.json)
        return;
    c.env.out << "id";
    for (const Setting& s : settings)
        c.env.out << ',' << s.reg->name;
    c.env.out << ",temperature,result\n";
    c.env.out.flush();
}

void PrintRow(CommandContext& c, const Row& row) {
    if (c.common.json) {
        QJsonObject o{
            {QStringLiteral("id"), row.id.isEmpty() ? QJsonValue() : QJsonValue(row.id.toInt())}};
        QJsonObject settings;
        for (const auto& [reg, v] : row.values)
            settings.insert(QLatin1String(reg->name), v ? RawJson(*reg, *v) : QJsonValue());
        o.insert(QStringLiteral("settings"), settings);
        o.insert(QStringLiteral("temperature"),
                 row.temperature.isEmpty() ? QJsonValue() : QJsonValue(row.temperature));
        o.insert(QStringLiteral("result"),
                 row.pass ? QStringLiteral("pass") : QStringLiteral("fail"));
        if (!row.pass)
            o.insert(QStringLiteral("reason"), row.why);
        c.env.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
    } else {
        c.env.out << Csv(row.id);
        for (const auto& [reg, v] : row.values)
            c.env.out << ',' << (v ? Csv(FormatValue(*reg, *v)) : QString());
        c.env.out << ',' << Csv(row.temperature) << ',' << (row.pass ? "pass" : "fail") << '\n';
    }
    c.env.out.flush();
}

// Sets up the module found at `at`; fills the row.
void ProvisionOne(CommandContext& c, const Found& at, const std::vector<Setting>& settings,
                  Row& row, bool& lost) {
    lost = false;
    for (const Setting& s : settings)
        row.values.emplace_back(s.reg, std::nullopt);
    Link link(c.env.serial, c.env.clock);
    LineSettings line = c.common.line;
    line.baud = at.baud;
    QString why;
    if (!link.Open(at.port, line, why)) {
        row.why = QStringLiteral("cannot open: %1").arg(why);
        return;
    }
    Session s(link, at.station, c.common.timeoutMs);
    const Outcome id = s.Read(reg::kRandomId);
    if (!id.ok()) {
        lost = id.kind == Outcome::Kind::PortLost;
        row.why = QStringLiteral("id: %1").arg(id.Why());
        return;
    }
    row.id = QString::number(id.value);
    for (const Setting& set : WriteOrder(settings)) {
        const WriteResult w = WriteSetting(s, set, false);
        if (w.lost || !w.why.isEmpty()) {
            lost = w.lost;
            row.why = w.lost ? QStringLiteral("port lost") : w.why;
            return;
        }
    }
    const Outcome restart = s.Write(reg::kRestart, c.env.codes.restartCode);
    if (!restart.ok()) {
        lost = restart.kind == Outcome::Kind::PortLost;
        row.why = QStringLiteral("restart: %1").arg(restart.Why());
        return;
    }
    // Found again where the settings put it.
    LineSettings after = line;
    for (const Setting& set : settings) {
        if (set.reg->address == reg::kBaud)
            after.baud = ModuleBaudAt(set.value).value_or(after.baud);
        else if (set.reg->address == reg::kParity)
            after.parity = static_cast<ModuleParity>(set.value);
        else if (set.reg->address == reg::kStopBits)
            after.stopBits = set.value == 1 ? 2 : 1;
    }
    if (!link.SetLine(after, why)) {
        row.why = QStringLiteral("new line settings: %1").arg(why);
        return;
    }
    const std::uint64_t bootDeadline = c.env.clock.NowUs() + kBootWaitUs;
    Outcome temp;
    do {
        temp = s.Read(reg::kTemperature);
    } while (temp.kind == Outcome::Kind::NoReply && c.env.clock.NowUs() < bootDeadline &&
             !c.env.interrupted());
    if (!temp.ok()) {
        lost = temp.kind == Outcome::Kind::PortLost;
        row.why = QStringLiteral("not found again at %1 baud, station address %2: %3")
                      .arg(after.baud)
                      .arg(s.station())
                      .arg(temp.Why());
        return;
    }
    row.temperature = FormatValue(RegisterAt(reg::kTemperature), temp.value);
    // Every value checked, even after the first difference, so the row shows them all.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Outcome back = s.Read(settings[i].reg->address);
        if (back.ok())
            row.values[i].second = back.value;
        const QString name = QLatin1String(settings[i].reg->name);
        if (!back.ok() && row.why.isEmpty())
            row.why = QStringLiteral("%1: read back: %2").arg(name, back.Why());
        else if (back.ok() && back.value != settings[i].value && row.why.isEmpty())
            row.why = QStringLiteral("%1: wrote %2, read back %3")
                          .arg(name, FormatValue(*settings[i].reg, settings[i].value),
                               FormatValue(*settings[i].reg, back.value));
    }
    row.pass = row.why.isEmpty();
}

}  // namespace

int RunProvision(CommandContext& c) {
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("provision: tqm8lk-cli provision PORT --set NAME=VALUE..."),
                      kExitUsage);
    const int port = ParsePortName(c.args[1]);
    if (port == 0)
        return c.fail(
            QStringLiteral("'%1' is not a port (COM1 ... COM100)").arg(c.args[1].left(40)),
            kExitUsage);
    std::vector<Setting> settings;
    QString why;
    const QStringList sets = c.parser.values(QStringLiteral("set"));
    if (sets.isEmpty())
        return c.fail(QStringLiteral("provision: nothing to set (--set NAME=VALUE)"), kExitUsage);
    if (!ParseSettings(sets, settings, why))
        return c.fail(why, kExitUsage);
    bool ok = false;
    const int count = c.parser.value(QStringLiteral("count")).toInt(&ok);
    if (!ok || count < 0)
        return c.fail(QStringLiteral("--count: not a whole number 0 or more"), kExitUsage);

    PrintHeader(c, settings);
    int failed = 0;
    for (int done = 0; count == 0 || done < count; ++done) {
        // Wait for a module to answer.
        std::optional<Found> at;
        if (c.env.progress)
            c.env.err << "waiting for a module on " << PortName(port) << '\n';
        for (;;) {
            if (c.env.interrupted())
                return c.fail(QStringLiteral("provision: interrupted"), kExitStopped);
            bool openFailed = false;
            at = ProbePort(c, port, openFailed);
            if (openFailed)
                return c.fail(QStringLiteral("%1: cannot open").arg(PortName(port)), kExitPort);
            if (at)
                break;
            c.env.clock.SleepUs(kIdleScanGapUs);
        }
        Row row;
        bool lost = false;
        ProvisionOne(c, *at, settings, row, lost);
        PrintRow(c, row);
        if (!row.pass) {
            ++failed;
            c.env.err << "tqm8lk-cli: module " << (row.id.isEmpty() ? QStringLiteral("?") : row.id)
                      << " failed: " << row.why << '\n';
            c.env.err.flush();
        }
        if (lost)
            return c.fail(QStringLiteral("%1: port lost").arg(PortName(port)), kExitPort);
        if (count != 0 && done + 1 >= count)
            break;
        // The next module: first the line goes silent (this one taken off).
        if (c.env.progress)
            c.env.err << "take the module off the line\n";
        for (;;) {
            if (c.env.interrupted())
                return c.fail(QStringLiteral("provision: interrupted"), kExitStopped);
            bool openFailed = false;
            const bool answered = ProbePort(c, port, openFailed).has_value();
            if (openFailed)
                return c.fail(QStringLiteral("%1: cannot open").arg(PortName(port)), kExitPort);
            if (!answered)
                break;
            c.env.clock.SleepUs(kIdleScanGapUs);
        }
    }
    if (failed > 0)
        return c.fail(QStringLiteral("%1 module(s) failed").arg(failed), kExitFailed);
    return kExitOk;
}

}  // namespace tqm
