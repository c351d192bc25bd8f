/*
 * Turns what the user typed into ports, registers and settings, and turns the outcomes of requests
 * back into text, JSON and exit codes. The helpers that return an exit code have already reported
 * any failure through c.fail, so a caller compares with kExitOk and hands anything else straight
 * back. OpenPort resolves the port text, gives the link its options and opens it; WriteSetting
 * then works through a Session on such a link. Settings come from ParseSettings, which touches no
 * port, so a command can refuse bad input before any traffic.
 */
#include "cli/command_util.h"

#include <QFileInfo>
#include <QJsonObject>

#include "module/registers.h"
#include "module/value_text.h"

namespace tqm {

QString PortName(int port) {
    return QStringLiteral("COM%1").arg(port);
}

// Lists the registers that pass IsValue(), the same test ParseSettings and RunRead apply to a
// typed name. The echoed name is cut to 40 characters so that a long argument cannot swamp the
// message.
QString UnknownName(const QString& name) {
    QStringList names;
    for (const RegisterInfo& r : RegisterMap()) {
        if (r.IsValue())
            names << QLatin1String(r.name);
    }
    return QStringLiteral("unknown value name '%1' (one of: %2)")
        .arg(name.left(40), names.join(QStringLiteral(", ")));
}

QString NotAPort(const QString& text) {
    return QStringLiteral("'%1' is not a port (COM1 ... COM100 or a device path)")
        .arg(text.left(40));
}

namespace {

// The device a path names, links followed; the path itself when it names nothing.
QString DeviceOf(const QString& path) {
    // canonicalFilePath() gives an empty string for a path that does not exist, hence the fallback
    // to the path as typed.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// The numbered port whose device is the path, or a link to the same device.
int NumberedPortOf(PComm& serial, const QString& path) {
    const QString device = DeviceOf(path);
    // The lowest matching number wins. 0 is left free to mean "none", which ResolvePort turns into
    // kExitPort.
    for (int n = 1; n <= 100; ++n) {
        const QString d = serial.sio_devicePath(n);
        // Equal text settles it without a file lookup. Otherwise both sides are compared with
        // links followed: a by-id link to /dev/ttyUSB0 finds the port whose device is
        // /dev/ttyUSB0.
        if (!d.isEmpty() && (d == path || DeviceOf(d) == device))
            return n;
    }
    return 0;
}

}  // namespace

int ResolvePort(CommandContext& c, const QString& text, PortRef& port) {
    port.number = ParsePortName(text);
    if (port.number != 0) {
        port.name = PortName(port.number);
        return kExitOk;
    }
    // A slash is what tells a path from a mistyped port name: without one the text is a usage
    // error (exit 2), with one a missing device is a port error (exit 3).
    if (!text.contains(QLatin1Char('/')))
        return c.fail(NotAPort(text), kExitUsage);
    port.name = text;
    // A portForPath that is set replaces the scan of the numbered ports altogether; its 0 is
    // final.
    port.number = c.env.portForPath ? c.env.portForPath(text) : NumberedPortOf(c.env.serial, text);
    if (port.number == 0)
        return c.fail(QStringLiteral("%1: cannot open: no such device").arg(text), kExitPort);
    return kExitOk;
}

int OpenPort(CommandContext& c, const QString& portText, const LineSettings& line, Link& link) {
    PortRef port;
    const int resolved = ResolvePort(c, portText, port);
    if (resolved != kExitOk)
        return resolved;
    QString why;
    // Set before opening, so the timeout ceiling, echo mode and interruption hold from the first
    // request on.
    UseLineOptions(c, link);
    if (!link.Open(port.number, line, why))
        return c.fail(QStringLiteral("%1: cannot open: %2").arg(port.name, why), kExitPort);
    return kExitOk;
}

void UseLineOptions(const CommandContext& c, Link& link) {
    link.setCeiling(c.common.timeoutMs);
    link.setEchoMode(c.common.echo);
    link.setInterrupted(c.env.interrupted);
}

bool EndedByInterruption(const CommandContext& c, const Outcome& o) {
    // Both tests are needed: Cancelled alone does not say that the user asked to stop, and an
    // interruption may arrive after a request has already ended in another way.
    return o.kind == Outcome::Kind::Cancelled && c.env.interrupted();
}

int FailInterrupted(CommandContext& c, const QString& command) {
    return c.fail(QStringLiteral("%1: interrupted").arg(command), kExitStopped);
}

int FailPort(CommandContext& c, const QString& portText, const QString& why) {
    return c.fail(QStringLiteral("%1: %2").arg(portText, why), kExitPort);
}

int ExitCode(const OperationEnd& end) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a Kind is added. A value outside the enum counts as failed.
    switch (end.kind) {
        case OperationEnd::Kind::Passed:
            return kExitOk;
        case OperationEnd::Kind::Failed:
            return kExitFailed;
        case OperationEnd::Kind::PortLost:
            return kExitPort;
        case OperationEnd::Kind::Stopped:
            return kExitStopped;
    }
    return kExitFailed;
}

int FailEnd(CommandContext& c, const QString& portText, const QString& command,
            const OperationEnd& end) {
    if (end.portLost())
        return c.fail(QStringLiteral("%1: %2").arg(portText, end.why), ExitCode(end));
    return c.fail(command.isEmpty() ? end.why : QStringLiteral("%1: %2").arg(command, end.why),
                  ExitCode(end));
}

int ReadSecondsOption(CommandContext& c, const QString& option, double& seconds) {
    bool ok = false;
    // The result is stored even when it is refused, so callers use it only after kExitOk.
    seconds = c.parser.value(option).toDouble(&ok);
    // Written so that "nan", which QString reads as a number, fails the range too.
    if (!ok || !(seconds >= 0 && seconds <= 86400))
        return c.fail(QStringLiteral("--%1: not a number of seconds 0 ... 86400").arg(option),
                      kExitUsage);
    return kExitOk;
}

int ReadCountOption(CommandContext& c, int& count) {
    bool ok = false;
    // toInt() also clears ok for a fraction such as "2.5" and for a number too large for int.
    count = c.parser.value(QStringLiteral("count")).toInt(&ok);
    if (!ok || count < 0)
        return c.fail(QStringLiteral("--count: not a whole number 0 or more"), kExitUsage);
    return kExitOk;
}

QString ValueText(const RegisterInfo& reg, const Outcome& o) {
    if (!o.ok())
        return o.Why();
    return FormatValueWithUnit(reg, o.value);
}

QJsonValue RawJson(const RegisterInfo& reg, std::uint16_t raw) {
    // Tested before the conversion, since a sensor error arrives as a raw value and would
    // otherwise be reported as a reading.
    if (IsSensorError(reg, raw))
        return QJsonObject{{QStringLiteral("error"), FormatValue(reg, raw)}};
    switch (reg.conversion) {
        case Conversion::Tenths:
            // The register is read as signed: 253 gives 25.3, and 0xFFF6 is -10, which gives -1.0.
            // Without the cast it would give 6552.6.
            return static_cast<std::int16_t>(raw) / 10.0;
        case Conversion::List:
            // The bound is checked before indexing. An empty entry is an index without a meaning
            // and is reported as an error, like one past the end.
            if (raw < reg.entries.size() && reg.entries[raw][0] != '\0')
                return QLatin1String(reg.entries[raw]);
            return QJsonObject{{QStringLiteral("error"), FormatValue(reg, raw)}};
        case Conversion::Whole:
        case Conversion::Code:
            break;
    }
    return static_cast<int>(raw);
}

QJsonValue ValueJson(const RegisterInfo& reg, const Outcome& o) {
    if (!o.ok())
        return QJsonObject{{QStringLiteral("error"), o.Why()}};
    return RawJson(reg, o.value);
}

bool ParseSettings(const QStringList& assignments, std::vector<Setting>& out, QString& why) {
    // On a refusal, out may still hold the settings parsed before it, so it is to be used only
    // when the result is true.
    out.clear();
    for (const QString& a : assignments) {
        QString name;
        QString text;
        if (!SplitAssignment(a, name, text)) {
            why = QStringLiteral("'%1' is not NAME=VALUE").arg(a.left(40));
            return false;
        }
        const RegisterInfo* reg = FindRegister(name);
        if (reg == nullptr || !reg->IsValue()) {
            why = UnknownName(name);
            return false;
        }
        // Duplicates are found by register entry, not by the text typed.
        for (const Setting& s : out) {
            if (s.reg == reg) {
                why = QStringLiteral("%1 is given twice").arg(QLatin1String(reg->name));
                return false;
            }
        }
        const ParsedValue v = ParseValue(*reg, text);
        if (!v.value) {
            why = v.refusal;
            return false;
        }
        out.push_back({reg, *v.value});
    }
    return true;
}

namespace {

// Whether the outcome of a step ends the write, the port lost or the step failed; `w` says which.
bool Ends(const Outcome& o, const QString& step, OperationEnd& w) {
    // The order decides the exit code: a port failure becomes kExitPort, any other failure
    // kExitFailed. Lost carries no step name because FailEnd puts the port's name before it.
    if (PortFailed(o)) {
        w = OperationEnd::Lost(o.Why());
        return true;
    }
    if (!o.ok()) {
        w = OperationEnd::Fail(QStringLiteral("%1: %2").arg(step, o.Why()));
        return true;
    }
    return false;
}

}  // namespace

OperationEnd WriteSetting(Session& s, const Setting& set, bool verify) {
    OperationEnd w = OperationEnd::Pass();
    const QString name = QLatin1String(set.reg->name);
    if (Ends(s.Write(set.reg->address, set.value), name + QStringLiteral(": write"), w))
        return w;
    // This must come before the read back: after writing address 5 to station 1, the check has to
    // ask station 5. A session on station 0, the broadcast address, stays there.
    if (set.reg->address == reg::kAddress && s.station() != 0)
        s.setStation(static_cast<std::uint8_t>(set.value));
    if (!verify)
        return w;
    const Outcome back = s.ReadValues({set.reg->address}).front();
    if (Ends(back, name + QStringLiteral(": read back"), w))
        return w;
    // A mismatch is reported after the fact; the write is not undone.
    if (back.value != set.value)
        w = OperationEnd::Fail(
            QStringLiteral("%1: wrote %2, read back %3")
                .arg(name, FormatValue(*set.reg, set.value), FormatValue(*set.reg, back.value)));
    return w;
}

}  // namespace tqm
