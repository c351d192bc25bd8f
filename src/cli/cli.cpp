// tqm8lk-cli: the command line, its parsing and the commands that talk to one module.

#include "cli/cli.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "cli/calibrate_command.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "module/register_map.h"

namespace tqm {

namespace {

// One row per command: what help shows, what runs it and which shared options it accepts.
// AddCommandOptions, DeclareOptions and RunCommand compare the name as text, so a renamed command
// must be renamed there too.
struct CommandInfo {
    const char* name;
    const char* summary;
    const char* arguments;  // the positional arguments as help shows them
    int (*run)(CommandContext&);
    unsigned options;  // the common options it takes (CommonOption); the others are refused
};

// What the commands that probe take: every rate is tried and the probe is broadcast, so a rate
// or an address would be ignored.
constexpr unsigned kProbing = kOptFrame | kOptTimeout | kOptEcho | kOptJson;

// The list is built on the first call and is const, so the pointers FindCommand returns stay valid
// while commands run. Its order is the order help prints. A mask such as kOptAll & ~kOptJson
// accepts the common options except --json.
const std::vector<CommandInfo>& Commands() {
    static const std::vector<CommandInfo> list = {
        {"ports", "List the port numbers and their devices.", "", RunPorts, kOptJson},
        {"read", "Read values by name (all when none is named).", "PORT [NAME...]", RunRead,
         kOptAll},
        {"write", "Write values, then read each back.", "PORT NAME=VALUE...", RunWrite, kOptAll},
        {"reset", "Reset to 9600 8N1, address 1, at power-up (broadcast, at every rate).", "PORT",
         RunReset, kOptAll},
        {"restart", "Restart the module.", "PORT", RunRestart, kOptAll},
        {"scan", "Find modules on ports (default COM1 ... COM16).", "[PORT...]", RunScan, kProbing},
        {"watch",
         "Print the temperature as CSV (JSON lines with --json) until interrupted; with "
         "--address 1,7,9 of each station in turn, and each station's statistics at the end.",
         "PORT", RunWatch, kOptAll},
        {"provision", "Set up module after module on one port.", "PORT", RunProvision, kProbing},
        {"survey", "Find every module on the line of one port and tell them apart.", "PORT",
         RunSurvey, kOptBaud | kOptFrame | kOptTimeout | kOptJson},
        {"readdress", "Move the module at --address to the free station address --to.", "PORT",
         RunReaddress, kOptAll & ~kOptJson},
        {"dump", "Read the module's settings into a profile (JSON).", "PORT", RunDump,
         kOptAll & ~kOptJson},
        {"diff", "Compare the module with a profile.", "PORT --profile FILE", RunDiff, kOptAll},
        {"calibrate", "Set the offset against a reference thermometer; print the certificate.",
         "PORT", RunCalibrate, kOptAll},
        {"records", "Query the records as CSV (JSON lines with --json), or import them.", "",
         RunRecords, 0},
    };
    return list;
}

// Built from the command table and the register map, so a new command or value shows up without a
// change here.
QString Usage() {
    QString s = QStringLiteral(
        "Usage: tqm8lk-cli COMMAND [options] [arguments]\n"
        "       tqm8lk-cli --version\n"
        "Sets up and tests TQM8LK temperature transmitter modules over Modbus RTU.\n\n"
        "Commands:\n");
    // The width of -10 pads on the right: "read" gets six spaces and the nine letters of
    // "calibrate" one, so the summaries line up. A name longer than ten letters would push its own
    // summary out of the column.
    for (const CommandInfo& c : Commands())
        s += QStringLiteral("  %1  %2\n")
                 .arg(QLatin1String(c.name), -10)
                 .arg(QLatin1String(c.summary));
    s += QStringLiteral("\nValues: ");
    QStringList names;
    for (const RegisterInfo& r : RegisterMap()) {
        if (r.IsValue())
            names << QLatin1String(r.name);
    }
    s += names.join(QStringLiteral(", "));
    s += QStringLiteral(
        ".\nPorts are named as the window names them, COM1 ... COM100 (see 'ports'), or by a "
        "device path (/dev/serial/by-id/...).\n"
        "Exit codes: 0 done, 1 the module failed or disagreed, 2 bad command line, 3 port "
        "error, 4 interrupted.\n'tqm8lk-cli COMMAND --help' describes a command.\n");
    return s;
}

// Adds the options that belong to particular commands. A command without a branch, such as ports
// or scan, gets nothing here. The defaults given are text that value() returns for an absent
// option, while isSet() stays false.
void AddCommandOptions(const CommandInfo& c, QCommandLineParser& p) {
    const QString name = QLatin1String(c.name);
    const QCommandLineOption profile(QStringLiteral("profile"),
                                     QStringLiteral("A profile file (docs/profiles.md)."),
                                     QStringLiteral("FILE"));
    if (name == QLatin1String("write")) {
        p.addOption({QStringLiteral("no-verify"), QStringLiteral("Do not read the values back.")});
    } else if (name == QLatin1String("reset")) {
        p.addOption({QStringLiteral("wait"),
                     QStringLiteral("Seconds to wait for the module's power-up (default 60)."),
                     QStringLiteral("s"), QStringLiteral("60")});
    } else if (name == QLatin1String("watch")) {
        p.addOption({QStringLiteral("every"),
                     QStringLiteral("Seconds between two reads (default 1; 0 only listens)."),
                     QStringLiteral("s"), QStringLiteral("1")});
        p.addOption({QStringLiteral("count"),
                     QStringLiteral("Stop after this many lines (default 0: until interrupted)."),
                     QStringLiteral("n"), QStringLiteral("0")});
    } else if (name == QLatin1String("survey")) {
        p.addOption({QStringLiteral("turnaround"),
                     QStringLiteral("Milliseconds a module may take to start answering "
                                    "(default: learned from the answers to the broadcast "
                                    "probes, which wait up to --timeout)."),
                     QStringLiteral("ms"), QStringLiteral("0")});
    } else if (name == QLatin1String("readdress")) {
        p.addOption({QStringLiteral("to"), QStringLiteral("The new station address, 1 ... 247."),
                     QStringLiteral("n")});
    } else if (name == QLatin1String("provision")) {
        p.addOption({QStringLiteral("set"), QStringLiteral("A value to set, NAME=VALUE; repeat."),
                     QStringLiteral("NAME=VALUE")});
        p.addOption({QStringLiteral("count"),
                     QStringLiteral("Modules to set up (default 1; 0: until interrupted)."),
                     QStringLiteral("n"), QStringLiteral("1")});
        p.addOption(profile);
    } else if (name == QLatin1String("dump")) {
        p.addOption({QStringLiteral("output"),
                     QStringLiteral("Write the profile to this file (default: standard output)."),
                     QStringLiteral("FILE")});
    } else if (name == QLatin1String("diff")) {
        p.addOption(profile);
    } else if (name == QLatin1String("calibrate")) {
        AddCalibrateOptions(p);
    } else if (name == QLatin1String("records")) {
        AddRecordsOptions(p);
    }
}

// Matches the whole name, case included: "Read" finds nothing and gives null, which RunCli
// reports.
const CommandInfo* FindCommand(const QString& name) {
    for (const CommandInfo& c : Commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Runs before parsing, because the parser refuses an option it was not told of. The order of the
// calls is the order in the command's help: help, the common options, the command's own, then
// --rs485.
void DeclareOptions(const CommandInfo& command, QCommandLineParser& parser) {
    parser.setApplicationDescription(QLatin1String(command.summary));
    // In this mode -json means --json; by default the parser would read it as the short options j,
    // s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    AddCommonOptions(parser, command.options);
    AddCommandOptions(command, parser);
    const QString name = QLatin1String(command.name);
    // ports and records are left without --rs485, so giving it there is a parse error.
    if (name != QLatin1String("ports") && name != QLatin1String("records"))
        parser.addOption({QStringLiteral("rs485"),
                          QStringLiteral("Drive the RS-485 line's direction with RTS, for "
                                         "adapters that need it (off by default).")});
    // Positional arguments are declared for the help text only; the parser does not count them, so
    // a command has to check its own, as RunCalibrate does.
    parser.addPositionalArgument(QLatin1String(command.name), QString(),
                                 QLatin1String(command.name));
    if (command.arguments[0] != '\0')
        parser.addPositionalArgument(QStringLiteral("arguments"), QString(),
                                     QLatin1String(command.arguments));
}

QString CommandHelp(const CommandInfo& command, const QCommandLineParser& parser) {
    // The parser names the program by its path; scripts know it as tqm8lk-cli.
    const QString help = parser.helpText();
    // The text from the first line break on is kept, the break included, so the new usage line
    // needs none of its own.
    const int firstLineEnd = static_cast<int>(help.indexOf(QLatin1Char('\n')));
    return QStringLiteral("Usage: tqm8lk-cli %1 [options] %2")
               .arg(QLatin1String(command.name), QLatin1String(command.arguments)) +
           help.mid(firstLineEnd);
}

// Parses the command's own line and runs it.
int RunCommand(const CommandInfo& command, const QStringList& args, CliEnv& env) {
    // The line is parsed with parse() rather than process(), which would print and exit by itself;
    // errors and help thus go through env's streams and come back as exit codes.
    QCommandLineParser parser;
    DeclareOptions(command, parser);
    // Prints the reason and passes the code through, so that a caller can report and return in one
    // statement. The command gets it as ctx.fail.
    auto fail = [&env](const QString& why, int code) {
        env.err << QStringLiteral("tqm8lk-cli: ") << why << QLatin1Char('\n');
        env.err.flush();
        return code;
    };
    // The command stays among the positional arguments, as their first.
    if (!parser.parse(args))
        return fail(parser.errorText(), kExitUsage);
    // Comes before the common options are checked, so help appears even when one of them has a bad
    // value.
    if (parser.isSet(QStringLiteral("help"))) {
        env.out << CommandHelp(command, parser);
        env.out.flush();
        return kExitOk;
    }
    // optionNames() lists what was found on the line, so this also works for ports and records,
    // where --rs485 is not declared and isSet() would warn. It comes before the command runs, and
    // so before the command opens a port.
    if (parser.optionNames().contains(QStringLiteral("rs485")) && env.rs485)
        env.rs485();
    QString why;
    const std::optional<CommonOptions> o = ReadCommonOptions(parser, why, command.options);
    if (!o)
        return fail(why, kExitUsage);
    // The positional arguments begin with the command's name: for "read COM3", args[0] is read and
    // args[1] is COM3.
    CommandContext ctx{env, parser, *o, parser.positionalArguments(), fail};
    // watch polls each station of a list; calibrate calibrates them in one bath.
    const bool takesList = QLatin1String(command.name) == QLatin1String("watch") ||
                           QLatin1String(command.name) == QLatin1String("calibrate");
    // For example, --address 3,7 with read is refused here, so the code of a single-module command
    // does not have to expect a list.
    if (o->addresses.size() > 1 && !takesList)
        return fail(QStringLiteral("--address: %1 takes one station address")
                        .arg(QLatin1String(command.name)),
                    kExitUsage);
    int code = command.run(ctx);
    // A command whose request the interruption ended has failed because of it: whatever it
    // said of the failure, it was stopped (a lost port stays a lost port).
    if (code == kExitFailed && env.interrupted())
        code =
            fail(QStringLiteral("%1: interrupted").arg(QLatin1String(command.name)), kExitStopped);
    env.out.flush();
    env.err.flush();
    return code;
}

}  // namespace

// Answers calls that ask for help or the version, then finds the command and hands over the whole
// argument list, program name included, since parse() skips the first entry.
int RunCli(const QStringList& args, CliEnv& env) {
    // The size is tested first because args[1] may not exist. Both cases print the usage, but a
    // call without a command gives kExitUsage, while a request for help gives kExitOk.
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h") ||
        args[1] == QLatin1String("help")) {
        env.out << Usage();
        env.out.flush();
        return args.size() < 2 ? kExitUsage : kExitOk;
    }
    if (args[1] == QLatin1String("--version") || args[1] == QLatin1String("-v") ||
        args[1] == QLatin1String("version")) {
        env.out << QStringLiteral("tqm8lk-cli %1\n").arg(QLatin1String(TQM8LK_VERSION));
        env.out.flush();
        return kExitOk;
    }
    // The command must be the first argument: with "--json read", --json is taken for the
    // command's name and refused as unknown.
    const CommandInfo* command = FindCommand(args[1]);
    if (command == nullptr) {
        env.err << QStringLiteral("tqm8lk-cli: unknown command '%1' (see tqm8lk-cli --help)\n")
                       .arg(args[1].left(40));
        env.err.flush();
        return kExitUsage;
    }
    return RunCommand(*command, args, env);
}

}  // namespace tqm
