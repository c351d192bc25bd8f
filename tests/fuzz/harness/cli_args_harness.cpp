#include "tests/fuzz/harness/cli_args_harness.h"

#include <algorithm>

#include <QByteArray>
#include <QJsonDocument>

#include "tests/cli/cli_world.h"

namespace tqm::fuzz {

namespace {
// Enough for a few arguments; more only slow the run down.
constexpr int kMaxArguments = 12;
constexpr std::uint64_t kMaxVirtualMs = 120000;
// Qt's parser takes every spelling of its help option, and with single-dash words read as long
// options "-help" too: such a command line is answered with the usage text, not JSON.
bool AnsweredAsHelp(const QStringList& args, const QString& out) {
    static const QStringList kHelp{QStringLiteral("-h"),    QStringLiteral("--h"),
                                   QStringLiteral("-help"), QStringLiteral("--help"),
                                   QStringLiteral("-?"),    QStringLiteral("--?")};
    const bool asked =
        std::any_of(args.begin(), args.end(), [](const QString& a) { return kHelp.contains(a); });
    return asked && out.startsWith(QLatin1String("Usage: tqm8lk-cli "));
}

}  // namespace

std::string RunCliArgs(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList args;
    for (const QByteArray& piece : input.split('\n')) {
        if (args.size() == kMaxArguments)
            break;
        args << QString::fromUtf8(piece);
    }
    // dump and records --output, calibrate --csv and --pdf write a file wherever they are told:
    // not on the machine the fuzzer runs on.
    for (const QString& a : args) {
        for (const char* writes : {"output", "csv", "pdf"}) {
            if (a.contains(QLatin1String(writes), Qt::CaseInsensitive))
                return std::string();
        }
    }

    testing::CliWorld w;
    ModuleConfig c;
    c.autoSend = true;
    c.intervalS = 7;
    w.module(1, c);
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    CliEnv env{w.ports, w.clock, w.lineClock, w.codes, o, e};
    const std::uint64_t start = w.sched.now();
    env.interrupted = [&w, start] { return w.sched.now() - start >= kMaxVirtualMs; };
    const int code = RunCli(QStringList{QStringLiteral("tqm8lk-cli")} + args, env);
    o.flush();
    e.flush();

    const std::string line = "arguments: " + args.join(QStringLiteral(" | ")).toStdString();
    if (code < kExitOk || code > kExitStopped)
        return "exit code " + std::to_string(code) + "\n" + line;
    const QStringList errLines = err.trimmed().split(QLatin1Char('\n'));
    if (code != kExitOk && !errLines.last().startsWith(QLatin1String("tqm8lk-cli: ")))
        return "failed without saying why: " + err.toStdString() + "\n" + line;
    if (code == kExitUsage && w.written(1) != 0)
        return "a refused command line still sent " + std::to_string(w.written(1)) +
               " request(s)\n" + line;
    if (code == kExitOk && args.contains(QStringLiteral("--json")) && !AnsweredAsHelp(args, out)) {
        for (const QString& row : out.trimmed().split(QLatin1Char('\n'))) {
            QJsonParseError error{};
            QJsonDocument::fromJson(row.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                return "not JSON: " + row.toStdString() + "\n" + line;
        }
    }
    return std::string();
}

}  // namespace tqm::fuzz
