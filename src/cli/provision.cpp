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
    // "port lost" or "write failed": the port failed, no module after this one.
    QString portFailure;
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

// Records why the module failed at a step; false, for the step to return.
bool Failed(Row& row, const Outcome& o, const QString& why) {
    if (PortFailed(o))
        row.portFailure = o.Why();
    row.why = why;
    return false;
}

bool ReadId(Session& s, Row& row) {
    const Outcome id = s.ReadValues({reg::kRandomId}).front();
    if (!id.ok())
        return Failed(row, id, QStringLiteral("id: %1").arg(id.Why()));
    row.id = QString::number(id.value);
    return true;
}

bool WriteAll(Session& s, const std::vector<Setting>& settings, Row& row) {
    for (const Setting& set : WriteOrder(settings)) {
        const WriteResult w = WriteSetting(s, set, false);
        if (w.lost || !w.why.isEmpty()) {
            if (w.lost)
                row.portFailure = w.why;
            row.why = w.why;
            return false;
        }
    }
    return true;
}

bool Restart(CommandContext& c, Session& s, Row& row) {
    const Outcome restart = s.Write(reg::kRestart, c.env.codes.restartCode);
    if (!restart.ok())
        return Failed(row, restart, QStringLiteral("restart: %1").arg(restart.Why()));
    return true;
}

// Where the settings put the module after its restart.
LineSettings LineAfter(LineSettings line, const std::vector<Setting>& settings) {
    for (const Setting& set : settings) {
        if (set.reg->address == reg::kBaud)
            line.baud = ModuleBaudAt(set.value).value_or(line.baud);
        else if (set.reg->address == reg::kParity)
            line.parity = static_cast<ModuleParity>(set.value);
        else if (set.reg->address == reg::kStopBits)
            line.stopBits = set.value == 1 ? 2 : 1;
    }
    return line;
}

// The module is asked for its temperature until it has booted and answers at its new settings.
bool FindAgain(CommandContext& c, Session& s, const LineSettings& after, Row& row) {
    const std::uint64_t bootDeadline = c.env.clock.NowUs() + kBootWaitUs;
    Outcome temp;
    do {
        temp = s.Read(reg::kTemperature);
    } while (temp.kind == Outcome::Kind::TimedOut && c.env.clock.NowUs() < bootDeadline &&
             !c.env.interrupted());
    if (!temp.ok())
        return Failed(row, temp,
                      QStringLiteral("not found again at %1 baud, station address %2: %3")
                          .arg(after.baud)
                          .arg(s.station())
                          .arg(temp.Why()));
    row.temperature = FormatValue(RegisterAt(reg::kTemperature), temp.value);
    return true;
}

// Every value checked, even after the first difference, so the row shows them all.
void ReadBack(Session& s, const std::vector<Setting>& settings, Row& row) {
    std::vector<std::uint16_t> addresses;
    addresses.reserve(settings.size());
    for (const Setting& set : settings)
        addresses.push_back(set.reg->address);
    const std::vector<Outcome> read = s.ReadValues(addresses);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Outcome& back = read[i];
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
}

// Sets up the module found at `at`; fills the row.
void ProvisionOne(CommandContext& c, const Found& at, const std::vector<Setting>& settings,
                  Row& row) {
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
    if (!ReadId(s, row) || !WriteAll(s, settings, row) || !Restart(c, s, row))
        return;
    const LineSettings after = LineAfter(line, settings);
    if (!link.SetLine(after, why)) {
        row.why = QStringLiteral("new line settings: %1").arg(why);
        return;
    }
    if (!FindAgain(c, s, after, row))
        return;
    ReadBack(s, settings, row);
    row.pass = row.why.isEmpty();
}

void Report(CommandContext& c, const Row& row) {
    PrintRow(c, row);
    if (row.pass)
        return;
    c.env.err << "tqm8lk-cli: module " << (row.id.isEmpty() ? QStringLiteral("?") : row.id)
              << " failed: " << row.why << '\n';
    c.env.err.flush();
}

// What provision is asked to do: on which port, what to set, for how many modules.
struct Plan {
    int port = 0;
    std::vector<Setting> settings;
    int count = 0;
};

// kExitOk, or the refusal already reported.
int ReadPlan(CommandContext& c, Plan& plan) {
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("provision: tqm8lk-cli provision PORT --set NAME=VALUE..."),
                      kExitUsage);
    plan.port = ParsePortName(c.args[1]);
    if (plan.port == 0)
        return c.fail(NotAPort(c.args[1]), kExitUsage);
    QString why;
    const QStringList sets = c.parser.values(QStringLiteral("set"));
    if (sets.isEmpty())
        return c.fail(QStringLiteral("provision: nothing to set (--set NAME=VALUE)"), kExitUsage);
    if (!ParseSettings(sets, plan.settings, why))
        return c.fail(why, kExitUsage);
    return ReadCountOption(c, plan.count);
}

// Probes the port until a module answers (`answer`) or none does; kExitOk, or the failure
// already reported.
int AwaitLine(CommandContext& c, int port, bool answer, std::optional<Found>& found) {
    for (;;) {
        if (c.env.interrupted())
            return c.fail(QStringLiteral("provision: interrupted"), kExitStopped);
        bool openFailed = false;
        found = ProbePort(c, port, openFailed);
        if (openFailed)
            return c.fail(QStringLiteral("%1: cannot open").arg(PortName(port)), kExitPort);
        if (found.has_value() == answer)
            return kExitOk;
        c.env.clock.SleepUs(kIdleScanGapUs);
    }
}

}  // namespace

int RunProvision(CommandContext& c) {
    Plan plan;
    const int refused = ReadPlan(c, plan);
    if (refused != kExitOk)
        return refused;
    PrintHeader(c, plan.settings);
    int failed = 0;
    for (int done = 0; plan.count == 0 || done < plan.count; ++done) {
        if (c.env.progress)
            c.env.err << "waiting for a module on " << PortName(plan.port) << '\n';
        std::optional<Found> at;
        const int waited = AwaitLine(c, plan.port, true, at);
        if (waited != kExitOk)
            return waited;
        Row row;
        ProvisionOne(c, *at, plan.settings, row);
        Report(c, row);
        if (!row.pass)
            ++failed;
        if (!row.portFailure.isEmpty())
            return FailPort(c, PortName(plan.port), row.portFailure);
        if (plan.count != 0 && done + 1 >= plan.count)
            break;
        // The next module: first the line goes silent (this one taken off).
        if (c.env.progress)
            c.env.err << "take the module off the line\n";
        const int cleared = AwaitLine(c, plan.port, false, at);
        if (cleared != kExitOk)
            return cleared;
    }
    if (failed > 0)
        return c.fail(QStringLiteral("%1 module(s) failed").arg(failed), kExitFailed);
    return kExitOk;
}

}  // namespace tqm
