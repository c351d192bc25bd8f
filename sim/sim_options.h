#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "sim/model/line_model.h"
#include "sim/model/module_model.h"

namespace tqm {

// One more module on the same line.
struct SimModule {
    ModuleConfig module;
    ModuleFaults faults;
};

struct SimOptions {
    ModuleConfig module;
    ModuleFaults faults;
    // Modules beside the first one (--module), sharing its pseudo-terminal as a bus.
    std::vector<SimModule> others;
    // The adapter between the client and the line (--latency, --echo).
    AdapterModel adapter;
    QString linkPath;  // empty: the default
    int comPort = 0;   // 0: not listed in the tool's settings
    // Loopback TCP ports of a device server in raw mode and of a Modbus TCP gateway in front of
    // the line (0: one the system picks); -1: none.
    int tcpPort = -1;
    int mbtcpPort = -1;
    bool resetCodeGiven = false;
    bool restartCodeGiven = false;
};

// Parses the simulator's command line (arguments[0] is the program). On a mistake or --help,
// returns nullopt with the text to print in `message`; `exitCode` is then 0 for --help and 2
// for a mistake.
std::optional<SimOptions> ParseSimOptions(const QStringList& arguments, QString& message,
                                          int& exitCode);

// Where the link to the pseudo-terminal goes when --link is not given.
QString DefaultLinkPath(int comPort);

}  // namespace tqm
