// The commands of tqm8lk-cli over one port: ports, read, write, reset, restart.

#include "cli/commands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "cli/change_record.h"
#include "cli/command_util.h"
#include "cli/probe.h"
#include "module/registers.h"
#include "module/value_text.h"
#include "serial/adapter_latency.h"
#include "serial/ccomm.h"

namespace tqm {

// Prints one row per port, tab-separated, or one JSON array. An adapter latency that cannot be
// determined is left out of the row rather than shown as zero.
int RunPorts(CommandContext& c) {
    // The window's own enumeration: every number whose port opens, as the port list shows.
    cComm comm(c.env.serial, c.env.tickClock);
    std::vector<std::int32_t> list;
    const std::int32_t n = comm.GetComPortList(list);
    QJsonArray json;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t port = list[static_cast<std::size_t>(i)];
        const QString device = comm.DevicePath(port);
        const std::optional<int> latency = AdapterLatencyMs(device, c.env.sysfsRoot);
        if (c.common.json) {
            QJsonObject o{{QStringLiteral("port"), PortName(port)},
                          {QStringLiteral("device"), device}};
            if (latency)
                o.insert(QStringLiteral("latency_timer_ms"), *latency);
            json.append(o);
        } else {
            c.env.out << PortName(port) << QLatin1Char('\t') << device;
            if (latency)
                c.env.out << QStringLiteral("\tlatency timer %1 ms").arg(*latency);
            c.env.out << QLatin1Char('\n');
        }
    }
    // Printed before the check for an empty list, so a JSON reader gets [] even when the command
    // then fails with exit 1.
    if (c.common.json)
        c.env.out << QJsonDocument(json).toJson(QJsonDocument::Compact) << QLatin1Char('\n');
    if (n <= 0)
        return c.fail(QStringLiteral("no serial port found"), kExitFailed);
    return kExitOk;
}

// Resolves the names first, so an unknown one is refused before the port is opened. One value that
// fails does not stop the others: its row shows the reason, and the command ends with kExitFailed.
int RunRead(CommandContext& c) {
    if (c.args.size() < 2)
        return c.fail(QStringLiteral("read: which port? (tqm8lk-cli read PORT [NAME...])"),
                      kExitUsage);
    std::vector<const RegisterInfo*> regs;
    for (int i = 2; i < c.args.size(); ++i) {
        const RegisterInfo* r = FindRegister(c.args[i]);
        if (r == nullptr || !r->IsValue())
            return c.fail(UnknownName(c.args[i]), kExitUsage);
        regs.push_back(r);
    }
    // No names on the command line means every value, in the order of the register map.
    if (regs.empty()) {
        for (const RegisterInfo& r : RegisterMap()) {
            if (r.IsValue())
                regs.push_back(&r);
        }
    }
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    Session s(link, c.common.address, c.common.timeoutMs);
    std::vector<std::uint16_t> addresses;
    addresses.reserve(regs.size());
    for (const RegisterInfo* r : regs)
        addresses.push_back(r->address);
    // All addresses go into one call; outcomes[i] belongs to regs[i], which the loop below relies
    // on.
    const std::vector<Outcome> outcomes = s.ReadValues(addresses);
    QJsonObject json;
    QString firstFailure;
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const RegisterInfo* r = regs[i];
        const Outcome& o = outcomes[i];
        // Port loss is tested first, then interruption, then ordinary failure, since each has its
        // own exit code. When the port is lost the JSON gathered so far is not printed, while text
        // rows already written stay.
        if (PortFailed(o))
            return FailPort(c, c.args[1], o.Why());
        if (EndedByInterruption(c, o)) {
            // What was read before the interruption, and no more.
            if (c.common.json)
                c.env.out << QJsonDocument(json).toJson(QJsonDocument::Compact) << '\n';
            return FailInterrupted(c, QStringLiteral("read"));
        }
        // Only the first failure is kept for stderr. If the second and third of three values get
        // no reply, all three rows are printed and the error names the second.
        if (!o.ok() && firstFailure.isEmpty())
            firstFailure = QStringLiteral("%1: %2").arg(QLatin1String(r->name), o.Why());
        if (c.common.json)
            json.insert(QLatin1String(r->name), ValueJson(*r, o));
        else
            c.env.out << r->name << " = " << ValueText(*r, o) << '\n';
    }
    if (c.common.json)
        c.env.out << QJsonDocument(json).toJson(QJsonDocument::Compact) << '\n';
    if (!firstFailure.isEmpty())
        return c.fail(firstFailure, kExitFailed);
    return kExitOk;
}

// Parses every assignment before opening the port, so a mistake in the third leaves the module
// untouched. The settings are then written one by one in command line order; a failure ends the
// loop, and those already written stay written.
int RunWrite(CommandContext& c) {
    if (c.args.size() < 3)
        return c.fail(QStringLiteral("write: tqm8lk-cli write PORT NAME=VALUE..."), kExitUsage);
    QString why;
    std::vector<Setting> settings;
    if (!ParseSettings(c.args.mid(2), settings, why))
        return c.fail(why, kExitUsage);
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    Session s(link, c.common.address, c.common.timeoutMs);
    const bool verify = !c.parser.isSet(QStringLiteral("no-verify"));
    // The record names the module answering at the address now and what it held, read first.
    OperationRecord record = StartChange(c, OperationKind::SettingWrite, c.args[1]);
    record.identity = QJsonObject{{QStringLiteral("station-address"), int(c.common.address)}};
    // These extra reads are made only when there is somewhere to keep the record; otherwise the
    // writes start at once.
    if (c.env.records != nullptr) {
        const Outcome id = s.Read(reg::kRandomId);
        // Only a lost port ends the command here. A module that does not give its id is still
        // written to, and the record goes without the id.
        if (PortFailed(id))
            return FailPort(c, c.args[1], id.Why());
        if (id.ok())
            record.moduleId = id.value;
        std::vector<std::uint16_t> regs;
        regs.reserve(settings.size());
        for (const Setting& set : settings)
            regs.push_back(set.reg->address);
        const std::vector<Outcome> held = s.ReadValues(regs);
        for (std::size_t i = 0; i < settings.size(); ++i) {
            // A value that could not be read is left out of the "before" settings and does not
            // hold up the write.
            if (held[i].ok())
                record.settingsBefore.insert(QLatin1String(settings[i].reg->name),
                                             ValueJson(*settings[i].reg, held[i].value));
        }
    }
    QJsonObject json;
    QJsonArray atRestart;
    for (const Setting& set : settings) {
        const OperationEnd w = WriteSetting(s, set, verify);
        if (!w.passed()) {
            // Interrupted, the settings before this one are written and the rest are not.
            if (!w.portLost() && c.env.interrupted()) {
                KeepChange(c, record, QStringLiteral("write: interrupted"), kExitStopped);
                return FailInterrupted(c, QStringLiteral("write"));
            }
            // The record is kept before the failure is reported, so that the reason is the last
            // line on stderr, as RunCli promises.
            KeepChange(c, record, w.why, ExitCode(w));
            // The command name is left empty because w.why already begins with the setting's name,
            // as in "offset: write: no reply".
            return FailEnd(c, c.args[1], QString(), w);
        }
        // Reached only when the setting passed, so the record's "after" settings list what was
        // written successfully and nothing from the failed step on.
        record.settingsAfter.insert(QLatin1String(set.reg->name), ValueJson(*set.reg, set.value));
        const QString value = FormatValueWithUnit(*set.reg, set.value);
        const bool restart = set.reg->effect == Effect::AtRestart;
        if (restart)
            atRestart.append(QLatin1String(set.reg->name));
        // Text rows go out as each setting is written, while JSON is gathered and printed once at
        // the end. A run that fails halfway therefore shows the finished rows in text mode and no
        // object in JSON mode.
        if (c.common.json) {
            json.insert(QLatin1String(set.reg->name), RawJson(*set.reg, set.value));
        } else {
            c.env.out << set.reg->name << " = " << value;
            if (restart)
                c.env.out << " (takes effect at restart)";
            c.env.out << '\n';
        }
    }
    if (c.common.json) {
        // The key appears only when at least one setting waits for a restart.
        if (!atRestart.isEmpty())
            json.insert(QStringLiteral("takes-effect-at-restart"), atRestart);
        c.env.out << QJsonDocument(json).toJson(QJsonDocument::Compact) << '\n';
    }
    // On success the result of KeepChange is the exit code of the command; on the failure paths
    // above it is ignored, because the failure decides.
    return KeepChange(c, record, QString(), kExitOk);
}

// Sends the restart code as a single register write. Unlike write and reset it keeps no record,
// and nothing is read afterwards: success rests on the outcome of that write alone.
int RunRestart(CommandContext& c) {
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("restart: tqm8lk-cli restart PORT"), kExitUsage);
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    Session s(link, c.common.address, c.common.timeoutMs);
    const Outcome o = s.Write(reg::kRestart, c.env.codes.restartCode);
    if (PortFailed(o))
        return FailPort(c, c.args[1], o.Why());
    if (EndedByInterruption(c, o))
        return FailInterrupted(c, QStringLiteral("restart"));
    if (!o.ok())
        return c.fail(QStringLiteral("restart: %1").arg(o.Why()), kExitFailed);
    if (c.common.json)
        c.env.out << R"({"restarted":true})" << '\n';
    else
        c.env.out << "restarted\n";
    return kExitOk;
}

namespace {

// How long a reset try at `baud` waits for the echo: the write and its echo (16 characters) and
// the module's turnaround, unless --timeout says otherwise.
std::uint32_t ResetWaitMs(const CommonOptions& o, std::int32_t baud) {
    // A --timeout from the user is taken as it is, whatever the rate.
    if (o.timeoutGiven)
        return o.timeoutMs;
    constexpr std::uint32_t kTurnaroundMs = 50;
    constexpr std::uint32_t kBitsOfWriteAndEcho = 16 * 11;
    // 16 characters of 11 bits are 176 bits. At 9600 baud that is 176000 / 9600 = 18 ms, plus 1 to
    // make up for the integer division and 50 for the turnaround: 69 ms. Multiplying by 1000 first
    // keeps the fraction of a second from being lost. The baud rate must not be 0.
    return kBitsOfWriteAndEcho * 1000 / static_cast<std::uint32_t>(baud) + 1 + kTurnaroundMs;
}

}  // namespace

// Sends the reset code at each candidate rate in turn, round after round, until a module accepts
// it, the --wait time is over or the user interrupts. On success the link is moved to the line
// settings the module has after the reset, to read its id for the record.
int RunReset(CommandContext& c) {
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("reset: tqm8lk-cli reset PORT"), kExitUsage);
    double waitS = 0;
    const int refused = ReadSecondsOption(c, QStringLiteral("wait"), waitS);
    if (refused != kExitOk)
        return refused;
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    // The module this is for is one whose address and rate are unknown: by default the code is
    // broadcast at every rate of the module in turn. One round (the echo's wait at each rate,
    // under a second) fits the module's 2 s window after power-up, so whatever moment it is powered
    // on, its rate comes round inside the window.
    const std::vector<std::int32_t> rates =
        c.common.baudGiven ? std::vector<std::int32_t>{c.common.line.baud} : ModuleRates();
    // Station 0 addresses whatever module is on the line. With --address the code goes to that
    // station alone.
    const std::uint8_t station = c.common.addressGiven ? c.common.address : 0;
    c.env.err << "power the module on now\n";
    // Flushed so that the prompt is on screen before the tries begin; the user has to act on it
    // while the loop runs.
    c.env.err.flush();
    // The module's id cannot be read before: its rate and address are what is unknown. It is
    // read after, where the reset put it.
    OperationRecord record = StartChange(c, OperationKind::Reset, c.args[1]);
    record.identity = QJsonObject{{QStringLiteral("station-address"), int(station)}};
    // Microseconds in 64 bits: the longest wait, 86400 s, is 86,400,000,000 us and would not fit
    // in 32.
    const std::uint64_t deadline = c.env.clock.NowUs() + static_cast<std::uint64_t>(waitS * 1e6);
    std::uint8_t refusal = 0;
    for (;;) {
        for (const std::int32_t rate : rates) {
            // Polled before each rate, so an interruption does not have to wait for the end of a
            // round.
            if (c.env.interrupted())
                return c.fail(QStringLiteral("reset: interrupted"), kExitStopped);
            LineSettings line = c.common.line;
            line.baud = rate;
            QString why;
            // With --baud there is a single rate and OpenPort has already set it, so the line is
            // left alone. With several, a rate the port rejects is skipped and the round goes on.
            if (rates.size() > 1 && !link.SetLine(line, why))
                continue;  // a rate this port does not take
            // A new session for each rate, because the time to wait for the echo depends on the
            // rate.
            Session s(link, station, ResetWaitMs(c.common, rate));
            const Outcome o = s.Write(reg::kCommReset, c.env.codes.resetCode);
            if (PortFailed(o))
                return FailPort(c, c.args[1], o.Why());
            if (o.ok()) {
                // The rate that brought the answer is the one the module was using. Its old
                // address is known only when the user gave it; a broadcast does not reveal it.
                record.settingsBefore = QJsonObject{{QStringLiteral("baud-rate"), int(rate)}};
                if (station != 0)
                    record.settingsBefore.insert(QStringLiteral("station-address"), int(station));
                // These are the settings a reset leaves behind, entered as known values rather
                // than read back.
                record.settingsAfter =
                    QJsonObject{{QStringLiteral("station-address"), 1},
                                {QStringLiteral("baud-rate"), 9600},
                                {QStringLiteral("parity"), QStringLiteral("none")},
                                {QStringLiteral("stop-bits"), 1}};
                // The link must follow the module to 9600 baud, no parity and 1 stop bit, or the
                // id read below would go out at the old rate.
                LineSettings reset = c.common.line;
                reset.baud = 9600;
                reset.parity = ModuleParity::None;
                reset.stopBits = 1;
                // The id is a bonus for the record: if the line cannot be set or the read fails,
                // the record goes without it and the reset still counts as done.
                if (link.SetLine(reset, why)) {
                    // Station 1 is where the module answers after the reset. The ordinary timeout
                    // applies here, not the short wait of the tries.
                    Session at(link, 1, c.common.timeoutMs);
                    const Outcome id = at.Read(reg::kRandomId);
                    if (id.ok())
                        record.moduleId = id.value;
                }
                if (c.common.json)
                    c.env.out << QJsonDocument(
                                     QJsonObject{{QStringLiteral("reset"), true},
                                                 {QStringLiteral("found-baud"), rate},
                                                 {QStringLiteral("baud"), 9600},
                                                 {QStringLiteral("parity"), QStringLiteral("none")},
                                                 {QStringLiteral("stop"), 1},
                                                 {QStringLiteral("address"), 1}})
                                     .toJson(QJsonDocument::Compact)
                              << '\n';
                else
                    c.env.out << "reset: the module now uses 9600 baud, 8N1, station address 1\n";
                return KeepChange(c, record, QString(), kExitOk);
            }
            // An exception means a module was reached and said no. The last code is remembered
            // over later rounds, where silence does not clear it, and the tries go on because the
            // user may still switch the power off and on.
            if (o.kind == Outcome::Kind::Exception)
                refusal = o.exception;
        }
        // Tested after a whole round, so --wait 0 still tries every rate once, and a run can
        // exceed the wait by the length of a round.
        if (c.env.clock.NowUs() >= deadline)
            break;
        // A module that refused is past its window: nothing to gain by asking at once again.
        if (refusal != 0)
            c.env.clock.SleepUs(100000);
    }
    // A refusal is reported in preference to silence, since it tells the user that the wiring and
    // rate work and only the moment was wrong.
    const QString why = refusal != 0
                            ? QStringLiteral(
                                  "reset: the module refused the reset code (%1); it "
                                  "takes it only within 2 s after power-up")
                                  .arg(ExceptionName(refusal))
                            : QStringLiteral("reset: no module answered within %1 s").arg(waitS);
    // Kept for a failed reset too, with the same words that go to stderr.
    KeepChange(c, record, why, kExitFailed);
    return c.fail(why, kExitFailed);
}

}  // namespace tqm
