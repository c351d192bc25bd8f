#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <vector>

#include "cli/commands.h"
#include "cli/session.h"
#include "exchange/operation_end.h"
#include "module/register_map.h"
#include "records/iso_time.h"

namespace tqm {

// "COM3".
QString PortName(int port);
// "unknown value name 'x' (one of: temperature, ...)".
QString UnknownName(const QString& name);

// "'x' is not a port (COM1 ... COM100 or a device path)".
QString NotAPort(const QString& text);

// A port as the user named it: "COM3", or a device path (/dev/serial/by-id/..., any path).
struct PortRef {
    int number = 0;
    QString name;  // as given, for rows, records and messages ("COM3" for "com3")
};
// kExitOk with `port` set; otherwise the refusal already reported: a text that is no port name
// nor path (kExitUsage), a path with no device behind it (kExitPort).
int ResolvePort(CommandContext& c, const QString& text, PortRef& port);
// Opens the named port on the link; kExitOk, or the failure already reported.
int OpenPort(CommandContext& c, const QString& portText, const LineSettings& line, Link& link);
// Gives the link the command's --timeout (the ceiling), --echo and its interruption (the link
// ends a request at once when asked to stop); OpenPort does.
void UseLineOptions(const CommandContext& c, Link& link);
// Whether the request ended because the command was interrupted (Ctrl-C, SIGTERM): the link
// gave it up (Cancelled) and the rest of the command is not to be done.
bool EndedByInterruption(const CommandContext& c, const Outcome& o);
// "NAME: interrupted" on stderr; kExitStopped.
int FailInterrupted(CommandContext& c, const QString& command);

// "COM1: port lost" (or "write failed") on stderr; kExitPort.
int FailPort(CommandContext& c, const QString& portText, const QString& why);

// The one place an operation's end becomes an exit code: kExitOk when it passed, kExitFailed
// when the module failed it, kExitPort when the port was lost, kExitStopped when stopped.
int ExitCode(const OperationEnd& end);
// An end that did not pass, on stderr: "COM1: port lost" when the port failed, else
// "dump: offset: no reply" (`command`, when given, before its words); its ExitCode.
int FailEnd(CommandContext& c, const QString& portText, const QString& command,
            const OperationEnd& end);

// The value of a command's option in seconds (reset --wait, watch --every), 0 ... 86400 (a
// day), or of its --count, a whole number 0 or more; kExitOk, or the refusal already reported.
int ReadSecondsOption(CommandContext& c, const QString& option, double& seconds);
int ReadCountOption(CommandContext& c, int& count);

// A value read, as text ("25.3 °C", "sensor error", "illegal data address", "no reply") and as
// JSON (a number or the list entry; {"error": why} for anything else).
QString ValueText(const RegisterInfo& reg, const Outcome& o);
QJsonValue ValueJson(const RegisterInfo& reg, const Outcome& o);
QJsonValue RawJson(const RegisterInfo& reg, std::uint16_t raw);

// One NAME=VALUE of write or provision, converted and checked.
struct Setting {
    const RegisterInfo* reg = nullptr;
    std::uint16_t value = 0;
};
// All or nothing: false with the first refusal in `why`. A name given twice is refused.
bool ParseSettings(const QStringList& assignments, std::vector<Setting>& out, QString& why);

// Writes one setting and, with verify, reads it back (ReadValues). A new station address is
// followed: the module answers from it at once.
// Passed, or why not: "offset: read back: no reply"; "port lost" when the port failed.
OperationEnd WriteSetting(Session& s, const Setting& set, bool verify);

}  // namespace tqm
