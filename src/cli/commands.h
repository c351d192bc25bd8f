#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <functional>

#include "cli/cli.h"
#include "cli/options.h"

namespace tqm {

// What a command is given: the environment, its parsed command line and a way to fail with
// one line on stderr.
struct CommandContext {
    CliEnv& env;
    const QCommandLineParser& parser;
    CommonOptions common;
    QStringList args;  // positional: args[0] is the command's name
    std::function<int(const QString&, int)> fail;
};

int RunPorts(CommandContext& c);
int RunRead(CommandContext& c);
int RunWrite(CommandContext& c);
int RunReset(CommandContext& c);
int RunRestart(CommandContext& c);
int RunScan(CommandContext& c);
int RunWatch(CommandContext& c);
int RunProvision(CommandContext& c);
int RunDump(CommandContext& c);
int RunDiff(CommandContext& c);
int RunRecords(CommandContext& c);
void AddRecordsOptions(QCommandLineParser& p);
int RunSurvey(CommandContext& c);
int RunReaddress(CommandContext& c);

}  // namespace tqm
