// provision: module after module on one port, each found, set up from a profile (and --set),
// verified, restarted, found again at its new settings and checked; one result row and one
// record each.

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <optional>
#include <vector>

#include "cli/command_util.h"
#include "cli/commands.h"
#include "cli/probe.h"
#include "cli/profile_file.h"
#include "module/registers.h"
#include "module/value_text.h"
#include "profile/profile_engine.h"
#include "records/csv_writer.h"

namespace tqm {

namespace {

// After the restart the module boots; it is asked for its temperature at its new settings until
// it answers or this much time has passed.
constexpr std::uint64_t kBootWaitUs = 3000000;
// Between two scans of the line while waiting for a module or for the next one.
constexpr std::uint64_t kIdleScanGapUs = 500000;
// The gap is slept in steps this long: a signal does not end a sleep, so an interruption is
// seen at the end of a step.
constexpr std::uint64_t kIdleStepUs = 50000;

using Values = std::vector<std::pair<const RegisterInfo*, std::uint16_t>>;

struct Row {
    QString time;  // when the module's work ended
    QString port;
    std::optional<std::uint16_t> id;
    std::vector<std::pair<const RegisterInfo*, std::optional<std::uint16_t>>> values;
    std::optional<std::uint16_t> temperature;
    // How the module's work ended; the port lost: no module after this one.
    OperationEnd end = OperationEnd::Pass();
};

// What provision is asked to do: on which port, what to set, for how many modules.
struct Plan {
    PortRef port;
    Profile profile;
    int count = 0;
};

// A setting or the temperature as the row shows it: "-0.5" is a number, "even" a text.
QString CsvValue(const QString& value) {
    return CsvField(value, CsvCell::Number);
}

void PrintHeader(CommandContext& c, const Profile& profile) {
    if (c.common.json)
        return;
    c.env.out << "time,port,id";
    for (const ProfileSetting& s : profile.settings)
        c.env.out << ',' << s.reg->name;
    c.env.out << ",temperature,result,reason\n";
    c.env.out.flush();
}

void PrintRow(CommandContext& c, const Row& row) {
    const RegisterInfo& temperature = RegisterAt(reg::kTemperature);
    if (c.common.json) {
        QJsonObject settings;
        for (const auto& [reg, v] : row.values)
            settings.insert(QLatin1String(reg->name), v ? SettingJson(*reg, *v) : QJsonValue());
        const QJsonObject o{
            {QStringLiteral("time"), row.time},
            {QStringLiteral("port"), row.port},
            {QStringLiteral("id"), row.id ? QJsonValue(int(*row.id)) : QJsonValue()},
            {QStringLiteral("settings"), settings},
            {QStringLiteral("temperature"),
             row.temperature ? RawJson(temperature, *row.temperature) : QJsonValue()},
            {QStringLiteral("result"),
             row.end.passed() ? QStringLiteral("pass") : QStringLiteral("fail")},
            {QStringLiteral("reason"), row.end.why}};
        c.env.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
    } else {
        c.env.out << row.time << ',' << CsvField(row.port) << ','
                  << (row.id ? QString::number(*row.id) : QString());
        for (const auto& [reg, v] : row.values)
            c.env.out << ',' << (v ? CsvValue(FormatValue(*reg, *v)) : QString());
        c.env.out << ','
                  << (row.temperature ? CsvValue(FormatValue(temperature, *row.temperature))
                                      : QString())
                  << ',' << (row.end.passed() ? "pass" : "fail") << ',' << CsvField(row.end.why)
                  << '\n';
    }
    c.env.out.flush();
}

// Records why the module failed at a step; false, for the step to return.
bool Failed(Row& row, const OperationEnd& end) {
    row.end = end;
    return false;
}

void ShowValues(Row& row, const Values& values) {
    for (auto& [reg, shown] : row.values) {
        for (const auto& [r, v] : values) {
            if (r == reg)
                shown = v;
        }
    }
}

// Where the profile puts the module after its restart. A profile's values are checked against
// the register map when it is read, so each is one the module holds.
LineSettings LineAfter(const LineSettings& line, const Profile& profile) {
    std::optional<std::uint16_t> baud, parity, stop;
    for (const ProfileSetting& set : profile.settings) {
        if (set.reg->address == reg::kBaud)
            baud = set.value;
        else if (set.reg->address == reg::kParity)
            parity = set.value;
        else if (set.reg->address == reg::kStopBits)
            stop = set.value;
    }
    return LineAfterWrite(line, baud, parity, stop).value_or(line);
}

// The module's id and line identity; the profile written and verified.
bool SetUp(CommandContext& c, Session& s, const Plan& plan, Row& row, OperationRecord& record) {
    const ModuleIdentity identity = ReadModuleIdentity(s);
    row.id = identity.id;
    record.moduleId = identity.id;
    record.identity = identity.line;
    if (!identity.id)
        return Failed(row, identity.end);
    // The apply's own record is folded into this module's provision record.
    struct Keep : RecordSink {
        std::optional<OperationRecord> kept;
        QString Record(const OperationRecord& r) override {
            kept = r;
            return {};
        }
    } keep;
    const ApplyContext ctx{plan.port.name, c.env.station, c.env.operatorName, c.env.now};
    const ApplyResult applied = ApplyProfile(s, plan.profile, ctx, keep);
    if (keep.kept) {
        record.settingsBefore = keep.kept->settingsBefore;
        record.settingsAfter = keep.kept->settingsAfter;
    }
    ShowValues(row, applied.readBack);
    if (!applied.end.passed())
        return Failed(row, applied.end);
    return true;
}

bool Restart(CommandContext& c, Session& s, Row& row) {
    const Outcome restart = s.Write(reg::kRestart, c.env.codes.restartCode);
    if (!restart.ok())
        return Failed(row, OperationEnd::Failing(restart, QStringLiteral("restart")));
    return true;
}

// The module is asked for its temperature until it has booted and answers at its new settings;
// a sensor that cannot be read fails the module.
bool FindAgain(CommandContext& c, Session& s, const LineSettings& after, Row& row,
               OperationRecord& record) {
    const std::uint64_t bootDeadline = c.env.clock.NowUs() + kBootWaitUs;
    Outcome temp;
    do {
        temp = s.Read(reg::kTemperature);
    } while (temp.kind == Outcome::Kind::TimedOut && c.env.clock.NowUs() < bootDeadline &&
             !c.env.interrupted());
    if (!temp.ok())
        return Failed(row,
                      OperationEnd::Failing(
                          temp, QStringLiteral("not found again at %1 baud, station address %2")
                                    .arg(after.baud)
                                    .arg(s.station())));
    const RegisterInfo& reg = RegisterAt(reg::kTemperature);
    row.temperature = temp.value;
    record.measurements.append(
        QJsonObject{{QStringLiteral("temperature"), RawJson(reg, temp.value)},
                    {QStringLiteral("time"), IsoTime(c.env.now())}});
    if (IsSensorError(reg, temp.value))
        return Failed(row,
                      OperationEnd::Fail(
                          QStringLiteral("temperature: %1").arg(FormatValue(reg, temp.value))));
    return true;
}

// After the restart: the same module (its id), every value of the profile in force. Every value
// is read, even after the first difference, so the row shows them all.
void ReadBack(Session& s, const Plan& plan, Row& row, OperationRecord& record) {
    std::vector<std::uint16_t> addresses{reg::kRandomId};
    for (const ProfileSetting& set : plan.profile.settings)
        addresses.push_back(set.reg->address);
    const std::vector<Outcome> read = s.ReadValues(addresses);
    if (read[0].ok() && row.id && read[0].value != *row.id) {
        Failed(row, OperationEnd::Fail(
                        QStringLiteral("another module answered after the restart (id %1, not %2)")
                            .arg(read[0].value)
                            .arg(*row.id)));
        return;
    }
    Values after;
    for (std::size_t i = 0; i < plan.profile.settings.size(); ++i) {
        const ProfileSetting& set = plan.profile.settings[i];
        const Outcome& back = read[i + 1];
        if (back.ok())
            after.emplace_back(set.reg, back.value);
        const QString name = QLatin1String(set.reg->name);
        if (!row.end.passed())
            continue;
        if (!back.ok())
            Failed(row, OperationEnd::Failing(
                            back, name + QStringLiteral(": read back after the restart")));
        else if (back.value != set.value)
            Failed(row, OperationEnd::Fail(QStringLiteral("%1: wrote %2, read back %3 after the "
                                                          "restart")
                                               .arg(name, FormatValueWithUnit(*set.reg, set.value),
                                                    FormatValueWithUnit(*set.reg, back.value))));
    }
    ShowValues(row, after);
    record.settingsAfter = SettingsJson(after);
}

// Sets up the module found at `at`; fills the row and the record.
void ProvisionOne(CommandContext& c, const Plan& plan, const Found& at, Row& row,
                  OperationRecord& record) {
    row.port = plan.port.name;
    for (const ProfileSetting& s : plan.profile.settings)
        row.values.emplace_back(s.reg, std::nullopt);
    Link link(c.env.serial, c.env.clock);
    LineSettings line = c.common.line;
    line.baud = at.baud;
    QString why;
    UseLineOptions(c, link);
    if (!link.Open(at.port, line, why)) {
        Failed(row, OperationEnd::Fail(QStringLiteral("cannot open: %1").arg(why)));
        return;
    }
    Session s(link, at.station, c.common.timeoutMs);
    if (!SetUp(c, s, plan, row, record) || !Restart(c, s, row))
        return;
    const LineSettings after = LineAfter(line, plan.profile);
    if (!link.SetLine(after, why)) {
        Failed(row, OperationEnd::Fail(QStringLiteral("new line settings: %1").arg(why)));
        return;
    }
    if (!FindAgain(c, s, after, row, record))
        return;
    ReadBack(s, plan, row, record);
}

void Report(CommandContext& c, const Row& row) {
    PrintRow(c, row);
    if (row.end.passed())
        return;
    c.env.err << "tqm8lk-cli: module " << (row.id ? QString::number(*row.id) : QStringLiteral("?"))
              << " failed: " << row.end.why << '\n';
    c.env.err.flush();
}

// kExitOk, or the refusal already reported.
int ReadPlan(CommandContext& c, Plan& plan) {
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("provision: tqm8lk-cli provision PORT --profile FILE | --set "
                                     "NAME=VALUE..."),
                      kExitUsage);
    const int resolved = ResolvePort(c, c.args[1], plan.port);
    if (resolved != kExitOk)
        return resolved;
    const QString file = c.parser.value(QStringLiteral("profile"));
    if (!file.isEmpty()) {
        const int loaded = LoadProfileFile(c, file, plan.profile);
        if (loaded != kExitOk)
            return loaded;
    }
    // --set after the profile: it may name what differs from module to module.
    QString why;
    std::vector<Setting> sets;
    if (!ParseSettings(c.parser.values(QStringLiteral("set")), sets, why))
        return c.fail(why, kExitUsage);
    for (const Setting& s : sets)
        plan.profile.Set(*s.reg, s.value);
    if (plan.profile.settings.empty())
        return c.fail(
            QStringLiteral("provision: nothing to set (--profile FILE or --set NAME=VALUE)"),
            kExitUsage);
    return ReadCountOption(c, plan.count);
}

void IdleGap(CommandContext& c) {
    for (std::uint64_t slept = 0; slept < kIdleScanGapUs && !c.env.interrupted();
         slept += kIdleStepUs)
        c.env.clock.SleepUs(kIdleStepUs);
}

// Probes the port until a module answers; kExitOk, or the failure already reported.
int AwaitModule(CommandContext& c, const PortRef& port, std::optional<Found>& found) {
    for (;;) {
        if (c.env.interrupted())
            return c.fail(QStringLiteral("provision: interrupted"), kExitStopped);
        bool openFailed = false;
        found = ProbePort(c, port.number, openFailed);
        if (openFailed)
            return c.fail(QStringLiteral("%1: cannot open").arg(port.name), kExitPort);
        if (found)
            return kExitOk;
        IdleGap(c);
    }
}

// The id of the module that answered the probe at `at`; nullopt when it does not say.
std::optional<std::uint16_t> IdAt(CommandContext& c, const Found& at) {
    Link link(c.env.serial, c.env.clock);
    LineSettings line = c.common.line;
    line.baud = at.baud;
    QString why;
    UseLineOptions(c, link);
    if (!link.Open(at.port, line, why))
        return std::nullopt;
    Session s(link, at.station, c.common.timeoutMs);
    const Outcome id = s.ReadValues({reg::kRandomId}).front();
    return id.ok() ? std::optional<std::uint16_t>(id.value) : std::nullopt;
}

// Waits until the module just set up (id `last`) is taken off: the line goes silent, or a
// module with another id answers (swapped without a silent gap), which is then `next`.
int AwaitNext(CommandContext& c, const PortRef& port, std::optional<std::uint16_t> last,
              std::optional<Found>& next) {
    for (;;) {
        if (c.env.interrupted())
            return c.fail(QStringLiteral("provision: interrupted"), kExitStopped);
        bool openFailed = false;
        const std::optional<Found> found = ProbePort(c, port.number, openFailed);
        if (openFailed)
            return c.fail(QStringLiteral("%1: cannot open").arg(port.name), kExitPort);
        if (!found)
            return kExitOk;
        const std::optional<std::uint16_t> id = IdAt(c, *found);
        if (id && id != last) {
            next = found;
            return kExitOk;
        }
        IdleGap(c);
    }
}

}  // namespace

int RunProvision(CommandContext& c) {
    Plan plan;
    const int refused = ReadPlan(c, plan);
    if (refused != kExitOk)
        return refused;
    PrintHeader(c, plan.profile);
    int failed = 0;
    std::optional<Found> next;  // a module that took the last one's place without a gap
    for (int done = 0; plan.count == 0 || done < plan.count; ++done) {
        std::optional<Found> at = next;
        next.reset();
        if (!at) {
            if (c.env.progress)
                c.env.err << "waiting for a module on " << plan.port.name << '\n';
            const int waited = AwaitModule(c, plan.port, at);
            if (waited != kExitOk)
                return waited;
        }
        Row row;
        OperationRecord record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record.kind = OperationKind::Provision;
        record.port = plan.port.name;
        record.station = c.env.station;
        record.operatorName = c.env.operatorName;
        record.started = c.env.now();
        ProvisionOne(c, plan, *at, row, record);
        record.ended = c.env.now();
        record.passed = row.end.passed();
        record.reason = row.end.why;
        row.time = IsoTime(record.ended);
        Report(c, row);
        if (c.env.records != nullptr) {
            // A line must not go on to the next module without this one's record.
            const QString lost = c.env.records->Record(record);
            if (!lost.isEmpty())
                return c.fail(QStringLiteral("records: the provision record of the module at "
                                             "%1 is not kept: %2")
                                  .arg(plan.port.name, lost),
                              kExitFailed);
        }
        if (!row.end.passed())
            ++failed;
        if (row.end.portLost())
            return FailEnd(c, plan.port.name, QString(), row.end);
        if (plan.count != 0 && done + 1 >= plan.count)
            break;
        // The next module: this one taken off (the line silent), or another in its place.
        if (c.env.progress)
            c.env.err << "take the module off the line, or put the next one in its place\n";
        const int cleared = AwaitNext(c, plan.port, row.id, next);
        if (cleared != kExitOk)
            return cleared;
    }
    if (failed > 0)
        return c.fail(QStringLiteral("%1 module(s) failed").arg(failed), kExitFailed);
    return kExitOk;
}

}  // namespace tqm
