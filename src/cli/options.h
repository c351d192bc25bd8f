#pragma once

#include <QCommandLineParser>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "module/line_settings.h"

namespace tqm {

// The options every command that talks to a module takes.
struct CommonOptions {
    LineSettings line;         // --baud, --parity, --stop
    std::uint8_t address = 1;  // --address; 0 is broadcast
    // --address as a list, "1,7,9" (watch polls each); `address` is its first.
    std::vector<std::uint8_t> addresses{1};
    std::uint32_t timeoutMs = 1000;  // --timeout
    bool timeoutGiven = false;
    bool json = false;
};

void AddCommonOptions(QCommandLineParser& parser);
// Reads them from a parsed command line; nullopt with `why` set for a value that does not fit.
std::optional<CommonOptions> ReadCommonOptions(const QCommandLineParser& parser, QString& why);

// "COM3", "com3" or "3" -> 3; 0 for anything else or a number outside 1 ... 100.
int ParsePortName(const QString& text);
// "NAME=VALUE" split at the first '='; false when there is none or the name is empty.
bool SplitAssignment(const QString& text, QString& name, QString& value);

}  // namespace tqm
