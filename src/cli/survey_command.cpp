// survey and readdress: every module on the line of one port, told apart, and one of them moved
// to a free address.

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <set>

#include "bus/line_timing.h"
#include "bus/readdress.h"
#include "bus/station_stats.h"
#include "bus/survey.h"
#include "bus/survey_table.h"
#include "bus/survey_verdicts.h"
#include "cli/change_record.h"
#include "cli/command_util.h"
#include "cli/commands.h"
#include "cli/probe.h"
#include "cli/survey_step.h"
#include "module/registers.h"
#include "records/change_records.h"
#include "serial/adapter_latency.h"
#include "serial/network_line.h"

namespace tqm {

namespace {

// The highest --turnaround RunSurvey takes, itself included: 1000 passes and 1001 is refused.
constexpr std::uint32_t kMaxTurnaroundMs = 1000;

// Rounded up: an estimate said is one kept.
QString Seconds(std::uint64_t us) {
    // Adding 99999 before the whole-number division rounds up to the next tenth: 100000 us stays 1
    // tenth, 100001 us becomes 2, and 0 stays 0.
    const std::uint64_t tenths = (us + 99999) / 100000;
    return QString::number(static_cast<double>(tenths) / 10.0, 'f', 1);
}

// The words of the JSON output's "parity" key. The switch has no default, so a compiler that
// checks enum switches can point out a parity added later; until it has a case, it would read as
// "none".
const char* ParityName(ModuleParity p) {
    switch (p) {
        case ModuleParity::Odd:
            return "odd";
        case ModuleParity::Even:
            return "even";
        case ModuleParity::None:
            break;
    }
    return "none";
}

// The keys set here are in each row; id, sensor and temperature are left out, not written as null,
// when the report has no value for them, so a reader of the JSON must test for the key.
QJsonObject RowJson(const StationReport& r) {
    QJsonObject o{{QStringLiteral("address"), r.address},
                  {QStringLiteral("baud"), r.line.baud},
                  {QStringLiteral("parity"), QLatin1String(ParityName(r.line.parity))},
                  {QStringLiteral("stop"), r.line.stopBits},
                  {QStringLiteral("verdict"), QLatin1String(VerdictName(r.verdict))},
                  {QStringLiteral("evidence"), r.evidence},
                  {QStringLiteral("reads"), r.reads.reads},
                  {QStringLiteral("valid"), r.reads.good},
                  {QStringLiteral("crc_errors"), r.reads.crcErrors},
                  {QStringLiteral("timeouts"), r.reads.timeouts}};
    if (r.id)
        o.insert(QStringLiteral("id"), *r.id);
    if (r.sensorType)
        o.insert(QStringLiteral("sensor"), RawJson(RegisterAt(reg::kSensorType), *r.sensorType));
    // RawJson gets the register's 16-bit word, so a temperature below zero goes in as two's
    // complement: -55 tenths becomes 65481.
    if (r.temperatureTenths)
        o.insert(QStringLiteral("temperature"),
                 RawJson(RegisterAt(reg::kTemperature),
                         static_cast<std::uint16_t>(*r.temperatureTenths)));
    return o;
}

void PrintTable(CommandContext& c, const SurveyReport& report) {
    // JSON goes out as one compact object a line, with no header and no array around them, so a
    // survey that found nothing prints nothing here.
    if (c.common.json) {
        for (const StationReport& r : report.stations)
            c.env.out << QJsonDocument(RowJson(r)).toJson(QJsonDocument::Compact) << '\n';
        return;
    }
    // Each column as wide as its widest usual text; the evidence last, as long as it is.
    constexpr int kWidths[] = {-7, -11, -5, -7, -11, -14, 0};
    // A negative width makes arg() pad on the right: "247" in the first column fills 7 characters
    // and the next column starts after two more blanks. A longer text is not cut but pushes the
    // rest of its line along. From the seventh cell on the width is 0, which also keeps the index
    // inside kWidths.
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (int i = 0; i < cells.size(); ++i)
            text += (i > 0 ? QStringLiteral("  ") : QString()) +
                    QStringLiteral("%1").arg(cells[i], i < 6 ? kWidths[i] : 0);
        c.env.out << text << '\n';
    };
    // The header goes through the same lambda as the rows, so SurveyRow must give its cells in the
    // order of SurveyColumns for them to line up.
    line(SurveyColumns());
    for (const StationReport& r : report.stations)
        line(SurveyRow(r));
}

// The settings the options leave: all the module has, or only the rate, parity or stop bits
// given.
std::vector<LineSettings> SettingsToTry(const CommandContext& c) {
    std::vector<LineSettings> all = AllModuleSettings();
    // The common line settings hold a rate, parity and stop bits whether or not they were given,
    // so only isSet tells which of them may narrow the list. With --baud alone, each parity and
    // stop-bit choice at that rate stays.
    const bool baud = c.parser.isSet(QStringLiteral("baud"));
    const bool parity = c.parser.isSet(QStringLiteral("parity"));
    const bool stop = c.parser.isSet(QStringLiteral("stop"));
    // remove_if keeps the order of the settings that stay, and RunSurvey opens the port with the
    // first of them. The list can end up empty, which RunSurvey refuses.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const LineSettings& l) {
                                 return (baud && l.baud != c.common.line.baud) ||
                                        (parity && l.parity != c.common.line.parity) ||
                                        (stop && l.stopBits != c.common.line.stopBits);
                             }),
              all.end());
    return all;
}

QString SettingsList(const std::vector<LineSettings>& settings) {
    QStringList s;
    for (const LineSettings& l : settings)
        s << SettingsText(l);
    return s.join(QStringLiteral(", "));
}

}  // namespace

// What the survey says of a setting's sweep as it starts: the turnaround it learned and the
// wait of an address it makes of it.
QString SweepPlanText(const BusSurvey& survey, std::size_t s) {
    // `s` is an index into answering() and must be below its size. The learned turnaround may be
    // absent, and the text then says so instead of giving a number.
    const std::optional<std::uint64_t> learned = survey.LearnedTurnaroundUs(s);
    const QString turnaround =
        learned ? QStringLiteral("the modules took %1 ms to answer")
                      .arg(QString::number(static_cast<double>(*learned) / 1000, 'f', 1))
                : QStringLiteral("the answers could not be timed");
    // The setting and the turnaround text go in by one arg() call, so neither is searched for
    // markers of the other. The sweep timeout is already in milliseconds; the two estimates are in
    // microseconds and go through Seconds.
    return QStringLiteral(
               "survey: at %1 %2: %3 ms an address, at most %4 s, and at most %5 s "
               "more for each module found\n")
        .arg(SettingsText(survey.answering()[s]), turnaround)
        .arg(survey.SweepTimeoutMs(s))
        .arg(Seconds(survey.SweepEstimateUs(s)))
        .arg(Seconds(survey.ModuleEstimateUs(s)));
}

// Why the survey will take longer than it said, and by how much: a noisy line at the settings
// (indices into answering()) in `noisy`.
QString GrowthText(const BusSurvey& survey, const std::set<std::size_t>& noisy,
                   std::uint64_t growsUs, std::uint64_t remainingUs) {
    QStringList settings;
    for (const std::size_t s : noisy)
        settings << SettingsText(survey.answering()[s]);
    return QStringLiteral(
               "survey: the line is noisy at %1: garbled answers are read again (up to %2 "
               "reads an address) and each request may wait for a quiet line; the survey takes "
               "%3 s more than said, at most %4 s from now\n")
        .arg(settings.join(QStringLiteral(", ")))
        .arg(survey.options().repeats)
        .arg(Seconds(growsUs), Seconds(remainingUs));
}

// Checks the options before it opens the port, then drives the survey a step at a time until Next
// has no more, the user interrupts or the port fails. Only the last of these skips the table:
// after an interrupt, what was found so far is still classified and printed.
int RunSurvey(CommandContext& c) {
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("survey: tqm8lk-cli survey PORT"), kExitUsage);
    SurveyOptions options;
    options.settings = SettingsToTry(c);
    // Behind a device server or a gateway the line's settings are the server's, as `scan` finds
    // too: the survey tries the command's own, once.
    const int numbered = ParsePortName(c.args[1]);
    // ParsePortName gives 0 for a name that is not a numbered port, and the argument is then taken
    // as the device path itself. For a network device the list from SettingsToTry is replaced, so
    // it has one entry even if the options had left none.
    if (IsNetworkDevice(numbered != 0 ? c.env.serial.sio_devicePath(numbered) : c.args[1]))
        options.settings = {c.common.line};
    // Must come before front() is called on the list below, which is undefined for an empty
    // vector.
    if (options.settings.empty())
        return c.fail(QStringLiteral("survey: the module has no such setting"), kExitUsage);
    bool ok = false;
    const uint turnaround = c.parser.value(QStringLiteral("turnaround")).toUInt(&ok);
    // toUInt clears `ok` for an empty, negative or non-numeric text. 0 is accepted and means that
    // the wait is learned from the answers. The text quoted back is cut to 40 characters.
    if (!ok || turnaround > kMaxTurnaroundMs)
        return c.fail(QStringLiteral("--turnaround: '%1' is not 0 ... %2 milliseconds")
                          .arg(c.parser.value(QStringLiteral("turnaround")).left(40))
                          .arg(kMaxTurnaroundMs),
                      kExitUsage);
    options.turnaroundMs = turnaround;
    options.ceilingMs = c.common.timeoutMs;
    BusSurvey survey(options);

    // The first setting serves both for the probe time quoted here and for opening the port; the
    // loop changes the line when a step asks for another.
    const LineSettings common = options.settings.front();
    c.env.err << QStringLiteral(
                     "survey: %1 settings to try, at most %2 s (%3 ms each at most); then a "
                     "sweep of addresses %4 ... %5 at each setting where something answers, "
                     "its wait %6\n")
                     .arg(options.settings.size())
                     .arg(Seconds(survey.SettingsEstimateUs()))
                     .arg(survey.ProbeTimeoutMs(common))
                     .arg(options.firstAddress)
                     .arg(options.lastAddress)
                     .arg(turnaround > 0
                              ? QStringLiteral("from the turnaround of %1 ms").arg(turnaround)
                              : QStringLiteral("learned from the answers"));
    c.env.err.flush();

    // What was said is kept: the survey's time from here is checked against it after each
    // step, and when it will run past it the survey says why and by how much.
    const std::uint64_t startUs = c.env.clock.NowUs();
    // The overruns already told, in total. They are added to the announced time so that the same
    // delay is not reported again after the next step.
    std::uint64_t grownUs = 0;
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], common, link);
    if (open != kExitOk)
        return open;
    // The port is already open here, so a name that does not resolve only loses the latency note
    // and does not end the survey.
    PortRef port;
    if (ResolvePort(c, c.args[1], port) == kExitOk) {
        // The adapter's timer holds every answer back: the turnaround learned includes it.
        const std::optional<int> latency =
            AdapterLatencyMs(c.env.serial.sio_devicePath(port.number), c.env.sysfsRoot);
        if (latency && *latency > 1)
            c.env.err << QStringLiteral(
                             "survey: %1 is a USB adapter with a latency timer of %2 ms: each "
                             "answer may come that much late, and each silent address waits "
                             "that much longer (the README says how to lower it)\n")
                             .arg(port.name)
                             .arg(*latency);
    }
    bool sweepAnnounced = false;
    bool stopped = false;
    // Every read of a station at a setting, for the line's health at the end.
    SurveyHealth health;
    // Declared after `link` and `health`, so it is destroyed before them; its callbacks hold a
    // reference to `health`.
    const LineEventsWatch events(
        link, [&health] { health.Echo(); }, [&health] { health.Unasked(); });
    // How many answering settings have had their plan told, which is also the index of the next
    // one to tell.
    std::size_t planTold = 0;
    for (;;) {
        // Looked at between steps only, so an exchange under way is finished first.
        if (c.env.interrupted()) {
            stopped = true;
            break;
        }
        const std::optional<SurveyStep> step = survey.Next();
        if (!step)
            break;
        if (!sweepAnnounced && survey.phase() == SurveyPhase::Sweep) {
            sweepAnnounced = true;
            EndProgress(c);
            c.env.err << QStringLiteral("survey: something answered at %1; sweeping\n")
                             .arg(SettingsList(survey.answering()));
        }
        // Tells the plan of each setting up to the one being swept. If the sweep is at index 2 and
        // none has been told, 0, 1 and 2 are told in turn. The size test keeps SweepPlanText
        // within answering().
        for (; sweepAnnounced && planTold < survey.answering().size() &&
               planTold <= survey.sweepSetting();
             ++planTold) {
            EndProgress(c);
            c.env.err << SweepPlanText(survey, planTold);
            c.env.err.flush();
        }
        // MakeSurveyStep does not set the line, so it has to be right before the call.
        if (link.Line() != step->line) {
            QString why;
            if (!link.SetLine(step->line, why))
                return FailPort(c, c.args[1], why);
        }
        // The division is guarded against a plan of 0 steps and drops the fraction: 1 step of 3
        // shows 33%.
        const int percent =
            survey.stepsPlanned() > 0 ? 100 * survey.stepsDone() / survey.stepsPlanned() : 0;
        Progress(c, QStringLiteral("survey: %1%, %2, station %3")
                        .arg(percent)
                        .arg(SettingsText(step->line))
                        .arg(step->request.station));
        // Names the setting and station before the exchange, so an echo or unasked frame reported
        // during it has a read to belong to.
        health.Begin(step->line, step->request.station);
        const SurveyStepResult r = MakeSurveyStep(link, survey, *step);
        if (PortFailed(r.outcome))
            return FailPort(c, c.args[1], r.outcome.Why());
        // A turnaround that could not be timed is passed as 0.
        health.End(r.outcome, r.turnaroundUs.value_or(0), link.Timing());
        // The time is checked only once a setting has proved noisy, since GrowthText gives noise
        // as the reason.
        if (!survey.noisy().empty()) {
            const std::uint64_t spentUs = c.env.clock.NowUs() - startUs;
            const std::uint64_t remainingUs = survey.RemainingEstimateUs();
            const std::uint64_t saidUs = survey.AnnouncedUs(planTold) + grownUs;
            // With 60 s said, 50 s spent and 25 s remaining, 15 s more are reported and grownUs
            // rises by 15 s, so the limit becomes 75 s. The test also keeps the unsigned
            // subtraction from wrapping.
            if (spentUs + remainingUs > saidUs) {
                EndProgress(c);
                c.env.err << GrowthText(survey, survey.noisy(), spentUs + remainingUs - saidUs,
                                        remainingUs);
                c.env.err.flush();
                grownUs += spentUs + remainingUs - saidUs;
            }
        }
    }
    // Has to come before Classify, which draws its report from the survey's state.
    if (stopped)
        survey.Stop();
    EndProgress(c);
    // After an interrupt some settings may be untried, so nothing is claimed about them.
    if (survey.answering().empty() && !stopped)
        c.env.err << QStringLiteral("survey: nothing answered at any setting\n");
    const SurveyReport report = Classify(survey);
    PrintTable(c, report);
    for (const LineSettings& l : report.noisy)
        c.env.err << QStringLiteral("survey: the line is noisy at %1\n").arg(SettingsText(l));
    for (const QuietSetting& q : report.quiet)
        c.env.err << QStringLiteral("survey: %1\n").arg(QuietSettingText(q));
    // The line's health, station by station found: how fast each answered, and what failed.
    for (const StationReport& r : report.stations)
        if (const StationStats* s = health.Find(r.line, r.address))
            c.env.err << QStringLiteral("survey: at %1 %2").arg(SettingsText(r.line), s->Text());
    c.env.out.flush();
    // An interrupt decides the exit code even when modules were found or the table is empty.
    if (stopped)
        return c.fail(QStringLiteral("survey: stopped"), kExitStopped);
    if (report.stations.empty())
        return c.fail(QStringLiteral("no module found"), kExitFailed);
    return kExitOk;
}

}  // namespace tqm

namespace tqm {

// Runs the steps of a ReAddressing over one link at one line setting. Once StartChange has been
// called, each way out passes through `keep`, so a failed move is recorded like a finished one.
int RunReaddress(CommandContext& c) {
    if (c.args.size() != 2 || !c.parser.isSet(QStringLiteral("to")))
        return c.fail(QStringLiteral("readdress: tqm8lk-cli readdress PORT --address OLD --to NEW"),
                      kExitUsage);
    bool ok = false;
    const uint to = c.parser.value(QStringLiteral("to")).toUInt(&ok);
    // Keeps the cast to one byte below faithful: 300 would otherwise turn into address 44. Other
    // refusals come from ReAddressing as its Refused result.
    if (!ok || to > 255)
        return c.fail(QStringLiteral("--to: '%1' is not a station address 1 ... 247")
                          .arg(c.parser.value(QStringLiteral("to")).left(40)),
                      kExitUsage);
    ReAddressing move(c.common.line, c.common.address, static_cast<std::uint8_t>(to));
    // Comes before the port is opened and the change started, so a refused move sends nothing and
    // leaves no record.
    if (move.result() == ReAddressing::Result::Refused)
        return c.fail(QStringLiteral("readdress: %1").arg(move.why()), kExitUsage);
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    const OperationRecord started = StartChange(c, OperationKind::Readdress, c.args[1]);
    // Builds the record from the state of `move` at the time of the call, so it must be called
    // after the last Take. The identity, port, station, operator and start time come from the
    // record StartChange made.
    auto keep = [&](const QString& reason, int code) {
        OperationRecord r = ReaddressRecord(move.id(), c.common.address, int(to),
                                            move.result() == ReAddressing::Result::Moved);
        r.id = started.id;
        r.port = started.port;
        r.station = started.station;
        r.operatorName = started.operatorName;
        r.started = started.started;
        return KeepChange(c, r, reason, code);
    };
    while (const std::optional<SurveyStep> step = move.Next()) {
        const Outcome o = link.Exchange(step->request, step->timeoutMs);
        // A port failure is not handed to Take: `move` would have no end of its own to report, so
        // the reason and code come from `lost`. The result of `keep` is dropped because FailEnd
        // gives the exit code.
        if (PortFailed(o)) {
            // The port's own words, without the step's, as every command says a lost port.
            const OperationEnd lost = OperationEnd::Lost(o.Why());
            keep(lost.why, ExitCode(lost));
            return FailEnd(c, c.args[1], QString(), lost);
        }
        move.Take(o);
    }
    if (!move.end().passed()) {
        keep(move.why(), ExitCode(move.end()));
        return FailEnd(c, c.args[1], QStringLiteral("readdress"), move.end());
    }
    c.env.out << QStringLiteral("readdress: %1\n").arg(move.why());
    // Returns what KeepChange makes of the success code, not the code itself.
    return keep(QString(), kExitOk);
}

}  // namespace tqm
