#pragma once

#include <QCommandLineParser>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/line_learning.h"
#include "module/line_settings.h"

namespace tqm {

// The options every command that talks to a module takes.
struct CommonOptions {
    LineSettings line;         // --baud, --parity, --stop
    std::uint8_t address = 1;  // --address; 0 is broadcast
    // --address as a list, "1,7,9" (watch polls each); `address` is its first.
    std::vector<std::uint8_t> addresses{1};
    // --timeout: the most a reply is waited for; within it, what each station has shown it needs.
    std::uint32_t timeoutMs = 1000;
    bool timeoutGiven = false;
    EchoMode echo = EchoMode::Auto;  // --echo
    bool baudGiven = false;
    bool addressGiven = false;
    bool json = false;
};

// Which of the common options a command takes: one it does not use is not declared, so the
// parser refuses it ("Unknown option 'baud'.") instead of the command ignoring it.
enum CommonOption : unsigned {
    kOptBaud = 1,
    kOptAddress = 2,
    kOptFrame = 4,  // --parity, --stop
    kOptTimeout = 8,
    kOptJson = 16,
    kOptEcho = 32,
    kOptAll = 63,
};

void AddCommonOptions(QCommandLineParser& parser, unsigned which = kOptAll);
// Reads those of `which` from a parsed command line (the others keep their defaults); nullopt
// with `why` set for a value that does not fit.
std::optional<CommonOptions> ReadCommonOptions(const QCommandLineParser& parser, QString& why,
                                               unsigned which = kOptAll);

// "COM3", "com3" or "3" -> 3; 0 for anything else or a number outside 1 ... 100 (a device path
// is resolved by the command line, ResolvePort).
int ParsePortName(const QString& text);
// "NAME=VALUE" split at the first '='; false when there is none or the name is empty.
bool SplitAssignment(const QString& text, QString& name, QString& value);

}  // namespace tqm
