// calibrate with several stations (--address 3,7,9) or every module a survey of the line finds
// (--all): one bath, one certificate and one record per module, and a summary table.

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <memory>
#include <set>

#include "bus/survey.h"
#include "bus/survey_verdicts.h"
#include "calibration/bath_calibration.h"
#include "calibration/laboratory_certificate.h"
#include "cli/calibrate_command.h"
#include "cli/command_util.h"
#include "cli/link_bath.h"
#include "cli/survey_step.h"
#include "records/module_id.h"

namespace tqm {

namespace {

// How near the reference a later set-point's stable window must be: a bath still on its way
// there is not taken for settled.
constexpr double kDefaultNearC = 1.0;

// An option that was not given is no error: the result is true and `into` keeps its value. False
// means the usage error has already been reported, so the caller only has to return.
bool Date(CommandContext& c, const char* option, std::optional<QDate>& into) {
    const QString name = QLatin1String(option);
    if (!c.parser.isSet(name))
        return true;
    const QDate d = QDate::fromString(c.parser.value(name).trimmed(), Qt::ISODate);
    if (!d.isValid()) {
        c.fail(QStringLiteral("--%1 needs a date such as 2027-06-30, not \"%2\"")
                   .arg(name, c.parser.value(name)),
               kExitUsage);
        return false;
    }
    into = d;
    return true;
}

// The modules a survey of the line (at the line settings given) finds, by address.
int Survey(CommandContext& c, Link& link, std::vector<std::uint8_t>& into) {
    SurveyOptions options;
    // Only the line settings in use are tried; modules set to others are not looked for.
    options.settings = {c.common.line};
    options.ceilingMs = c.common.timeoutMs;
    BusSurvey survey(options);
    while (const std::optional<SurveyStep> step = survey.Next()) {
        // Checked between steps, so a step under way is finished first.
        if (c.env.interrupted())
            return c.fail(QStringLiteral("calibrate: stopped while looking for modules"),
                          kExitStopped);
        // Timed as the survey command times its steps, so that the sweep learns the line.
        const SurveyStepResult r = MakeSurveyStep(link, survey, *step);
        // Only a failure of the port ends the search. Other outcomes are left for Classify to
        // judge once the survey has run out of steps.
        if (PortFailed(r.outcome))
            return FailPort(c, c.args[1], r.outcome.Why());
    }
    // Only addresses judged to be a module are calibrated; the others are named on the error
    // stream so that nobody takes them for done. Addresses are appended to `into`, so it has to
    // come in empty for the check below to mean that none was found.
    for (const StationReport& r : Classify(survey).stations) {
        if (r.verdict == Verdict::Module)
            into.push_back(r.address);
        else
            c.env.err << QStringLiteral("calibrate: address %1 left out: %2\n")
                             .arg(r.address)
                             .arg(QLatin1String(VerdictName(r.verdict)));
    }
    if (into.empty())
        return c.fail(QStringLiteral("calibrate: no module found on %1").arg(c.args[1]),
                      kExitFailed);
    return kExitOk;
}

// A value that is missing prints as "-". With `sign`, zero and above get a plus: 0.3 to one
// decimal is "+0.3", while -0.3 brings its own minus.
QString Degrees(std::optional<double> v, int decimals, bool sign = false) {
    if (!v)
        return QStringLiteral("-");
    const QString s = QString::number(*v, 'f', decimals);
    return sign && *v >= 0 ? QStringLiteral("+") + s : s;
}

// One line of the summary, in degrees. An empty optional shows as "-" in the table and is left out
// of the JSON object.
struct Row {
    std::uint8_t station;
    QString id;
    std::optional<double> asFound, offset, asLeft, u;
    QString verdict;
    QString reason;
};

Row RowOf(const BathModuleResult& m) {
    const CalibrationResult& r = m.calibration->result();
    Row row{m.station,
            ModuleIdText(m.calibration->record().moduleId),
            r.asFoundC,
            {},
            r.asLeftC,
            {},
            VerdictText(m.verdict),
            m.end.why};
    // An offset counts only if it was written to the module; one merely worked out stays empty. It
    // is held in tenths, so 3 is shown as 0.3.
    if (r.offsetWritten)
        row.offset = *r.offsetNeeded / 10.0;
    if (m.uncertainty)
        row.u = m.uncertainty->expanded;
    return row;
}

void PrintSummary(CommandContext& c, const std::vector<Row>& rows) {
    // One compact object per line and module, so a reader can take them one at a time.
    if (c.common.json) {
        for (const Row& r : rows) {
            QJsonObject o{{QStringLiteral("station"), r.station},
                          {QStringLiteral("module-id"), r.id},
                          {QStringLiteral("verdict"), r.verdict}};
            const auto number = [&o](const char* key, std::optional<double> v) {
                if (v)
                    o.insert(QLatin1String(key), *v);
            };
            number("as-found", r.asFound);
            number("offset", r.offset);
            number("as-left", r.asLeft);
            number("expanded-uncertainty", r.u);
            if (!r.reason.isEmpty())
                o.insert(QStringLiteral("reason"), r.reason);
            c.env.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
        }
        return;
    }
    // Negative widths align left, positive ones right. The widths here and in the rows below must
    // stay the same or the columns drift apart.
    c.env.out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                     .arg(QStringLiteral("station"), -7)
                     .arg(QStringLiteral("id"), -4)
                     .arg(QStringLiteral("as-found"), 8)
                     .arg(QStringLiteral("offset"), 6)
                     .arg(QStringLiteral("as-left"), 7)
                     .arg(QStringLiteral("U"), 5)
                     .arg(QStringLiteral("verdict"));
    for (const Row& r : rows) {
        c.env.out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7%8\n")
                         .arg(r.station, -7)
                         .arg(r.id.isEmpty() ? QStringLiteral("-") : r.id, -4)
                         .arg(Degrees(r.asFound, 2), 8)
                         .arg(Degrees(r.offset, 1, true), 6)
                         .arg(Degrees(r.asLeft, 2), 7)
                         .arg(Degrees(r.u, 2), 5)
                         .arg(r.verdict)
                         .arg(r.reason.isEmpty() ? QString() : QStringLiteral(": ") + r.reason);
    }
}

}  // namespace

// Starts from the stored laboratory and lets the options of this run override it. On false, `lab`
// and `run` may be half filled and are not to be used.
bool ReadRunConditions(CommandContext& c, const CalibrationSettings& s, Laboratory& lab,
                       RunConditions& run) {
    lab = c.env.laboratory;
    // An option given with an empty value does clear the stored text, unlike a blank in the
    // settings store, which LoadLaboratory ignores.
    const auto text = [&c](const char* option, QString& into) {
        if (c.parser.isSet(QLatin1String(option)))
            into = c.parser.value(QLatin1String(option));
    };
    text("laboratory", lab.name);
    text("lab-address", lab.address);
    text("place", lab.place);
    text("customer", lab.customer);
    text("method", lab.method);
    text("authoriser", lab.authoriser);
    text("reference-certificate", run.referenceCertificate);
    std::optional<double> k;
    std::optional<double> stability;
    std::optional<double> uniformity;
    // The chain stops at the first value refused, so one bad option is reported at a time. A
    // coverage factor below 1 is refused here, which also keeps the later division by it sound.
    if (!ReadNumberOption(c, "ambient", -40, 80, run.ambientC) ||
        !ReadNumberOption(c, "humidity", 0, 100, run.humidityPercent) ||
        !ReadNumberOption(c, "reference-k", 1, 10, k) ||
        !ReadNumberOption(c, "bath-stability", 0, 10, stability) ||
        !ReadNumberOption(c, "bath-uniformity", 0, 10, uniformity) ||
        !Date(c, "reference-due", run.referenceDue) || !Date(c, "next-due", run.nextDue))
        return false;
    // Without a stated uncertainty the reference adds nothing to the budget. One of 0.05 with the
    // default factor of 2 enters it as 0.025.
    run.uncertainty.referenceU = s.uncertaintyC.value_or(0);
    run.uncertainty.referenceK = k.value_or(2);
    run.uncertainty.bathStabilityC = stability.value_or(0);
    run.uncertainty.bathUniformityC = uniformity.value_or(0);
    return true;
}

// Options and folders are settled first, then the port is opened and the stations and set-points
// are gathered. The bath is run once per set-point, and only after the last run come the
// summaries, certificates and exit code. The caller must provide at least one --reference and one
// station, because the certificates start from the first set-point's results.
int RunBathCalibrate(CommandContext& c, const CalibrationSettings& settings, int intervalDays) {
    Laboratory lab;
    RunConditions run;
    if (!ReadRunConditions(c, settings, lab, run))
        return kExitUsage;
    const QString pdfDir = c.parser.value(QStringLiteral("pdf"));
    const QString csvDir = c.parser.value(QStringLiteral("csv"));
    // Folders when several modules may be calibrated; one station (at several set-points)
    // keeps the files named, as a one-module calibration does.
    const bool folders = c.common.addresses.size() > 1 || c.parser.isSet(QStringLiteral("all"));
    // With stations 3 and 7, "--pdf out" gives out/station-3.pdf and out/station-7.pdf; with
    // station 3 alone, "--pdf cal.pdf" is the file itself.
    const auto path = [folders](const QString& given, const QString& file) {
        return folders ? QDir(given).filePath(file) : given;
    };
    // Made before the port is opened, so a folder that cannot be made is reported before any
    // module is touched.
    for (const QString& dir : {pdfDir, csvDir}) {
        if (folders && !dir.isEmpty() && !QDir().mkpath(dir))
            return c.fail(QStringLiteral("calibrate: cannot make the folder %1").arg(dir),
                          kExitFailed);
    }
    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    std::vector<std::uint8_t> stations = c.common.addresses;
    if (c.parser.isSet(QStringLiteral("all"))) {
        // The survey replaces a list of addresses rather than adding to it.
        stations.clear();
        const int found = Survey(c, link, stations);
        if (found != kExitOk)
            return found;
    }
    // The set-points: --reference once for each. The first adjusts the offset; at each later
    // one the modules adjusted there are only checked, once the bath has settled near it.
    std::vector<double> references;
    for (const QString& text : c.parser.values(QStringLiteral("reference"))) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < -200 || v > 200)
            return c.fail(
                QStringLiteral("--reference needs a number from -200 to 200, not \"%1\"").arg(text),
                kExitUsage);
        references.push_back(v);
    }
    std::optional<double> near;
    if (!ReadNumberOption(c, "near", 0, 50, near))
        return kExitUsage;
    // Takes the place of a missing record store, so the calibration can hold a plain reference. It
    // is declared before `points` and so outlives the calibrations that use it.
    NoRecords none;
    RecordSink& records = c.env.records != nullptr ? *c.env.records : none;
    // Every set-point's bath is kept to the end: the summaries, the certificates and the check for
    // lost records read from it after the loop.
    std::vector<std::unique_ptr<BathCalibration>> points;
    std::vector<std::uint8_t> active = stations;
    // Ends early when no module got through the first set-point.
    for (std::size_t k = 0; k < references.size() && !active.empty(); ++k) {
        if (k > 0)
            c.env.err << QStringLiteral(
                             "calibrate: set-point %1 of %2, %3 °C: checking %4 modules once the "
                             "bath is there\n")
                             .arg(k + 1)
                             .arg(references.size())
                             .arg(references[k], 0, 'f', 2)
                             .arg(active.size());
        c.env.err.flush();
        std::vector<CalibrationSettings> each;
        for (std::uint8_t station : active) {
            CalibrationSettings s = settings;
            s.station = station;
            s.referenceC = references[k];
            // Checking only keeps the offset from the first set-point, so the later errors show
            // how that one adjustment holds elsewhere.
            if (k > 0) {
                s.verifyOnly = true;
                s.nearC = near.value_or(kDefaultNearC);
            }
            each.push_back(s);
        }
        points.push_back(
            std::make_unique<BathCalibration>(each, records, run.uncertainty, c.env.now));
        BathCalibration& bath = *points.back();
        RunBath(bath, link, c.env.clock, c.env.interrupted);
        bool stoppedHere = false;
        std::vector<std::uint8_t> next;
        for (std::size_t i = 0; i < bath.size(); ++i) {
            const CalibrationResult& r = bath.calibration(i).result();
            // One stopped module ends the whole series after this set-point. The results so far
            // are still summarised and certified below.
            stoppedHere = stoppedHere || r.end.stopped();
            if (r.end.passed())
                next.push_back(bath.result(i).station);
        }
        if (stoppedHere)
            break;
        // Narrowed only after the first set-point. Of stations 3, 7 and 9, if 7 does not pass the
        // first, 3 and 9 go on; should 9 then fail the second, it is still checked at the third.
        if (k == 0)
            active = next;
    }

    // A date given with --next-due wins over the interval, which counts from today.
    // MakeLaboratoryCertificate prints it only for a module whose first point passed.
    if (!run.nextDue && intervalDays > 0)
        run.nextDue = c.env.now().date().addDays(intervalDays);
    // A set, so a station that fails at two set-points counts as one failed module in the closing
    // message.
    std::set<std::uint8_t> failed;  // stations failed at any point
    bool stopped = false;
    bool lost = false;
    for (std::size_t k = 0; k < points.size(); ++k) {
        std::vector<Row> rows;
        for (std::size_t i = 0; i < points[k]->size(); ++i) {
            const BathModuleResult m = points[k]->result(i);
            rows.push_back(RowOf(m));
            if (m.verdict == CalibrationVerdict::Fail)
                failed.insert(m.station);
            stopped = stopped || m.end.stopped();
            lost = lost || m.end.portLost();
        }
        if (points.size() > 1)
            c.env.out << QStringLiteral("set-point %1: %2 °C%3\n")
                             .arg(k + 1)
                             .arg(references[k], 0, 'f', 2)
                             .arg(k == 0 ? QStringLiteral(", adjusted")
                                         : QStringLiteral(", checked"));
        PrintSummary(c, rows);
    }
    // One certificate per module, listing every point it was taken to.
    const BathCalibration& first = *points.front();
    // The first set-point holds all the stations, so a module that failed there gets its
    // certificate too, without later points.
    for (std::size_t i = 0; i < first.size(); ++i) {
        const BathModuleResult m = first.result(i);
        std::vector<BathModuleResult> later;
        for (std::size_t k = 1; k < points.size(); ++k) {
            for (std::size_t j = 0; j < points[k]->size(); ++j) {
                // Matched by station and not by position, since modules dropped after the first
                // set-point shift the rest: with 3, 7 and 9 and 7 dropped, index 1 is station 7 at
                // first and station 9 later.
                if (points[k]->result(j).station == m.station)
                    later.push_back(points[k]->result(j));
            }
        }
        const Certificate cert = MakeLaboratoryCertificate(m, lab, run, later);
        const QString name = QStringLiteral("station-%1").arg(m.station);
        QString why;
        // The first file that cannot be saved ends the command, and certificates already written
        // stay on disk.
        if (!csvDir.isEmpty() &&
            !SaveCertificateCsv(cert, path(csvDir, name + QStringLiteral(".csv")), why))
            return c.fail(QStringLiteral("cannot save %1: %2").arg(csvDir, why), kExitFailed);
        // Goes through the environment's function instead of calling SaveCertificatePdf, which
        // needs QtGui; the command line loads that only for --pdf.
        if (!pdfDir.isEmpty() &&
            !c.env.saveCertificatePdf(cert, path(pdfDir, name + QStringLiteral(".pdf")), why))
            return c.fail(QStringLiteral("cannot save %1: %2").arg(pdfDir, why), kExitFailed);
    }
    // Flushed before anything goes to the error stream, so that the summary comes first where both
    // reach the same terminal.
    c.env.out.flush();
    // A record that could not be kept is lost data: said for each module, and the run fails.
    QStringList unkept;
    for (const auto& point : points) {
        for (std::size_t j = 0; j < point->size(); ++j) {
            const BathModuleResult m = point->result(j);
            if (!m.calibration->recordLost().isEmpty())
                unkept << QStringLiteral(
                              "records: station %1: the calibration record is not kept: %2")
                              .arg(m.station)
                              .arg(m.calibration->recordLost());
        }
    }
    for (const QString& line : unkept)
        c.env.err << "tqm8lk-cli: " << line << '\n';
    const QString calibrate = QStringLiteral("calibrate");
    // The gravest cause decides the exit code: a lost port, then a stop, then failed modules. A
    // port lost midway may also leave modules failed, and the count of them would hide the real
    // reason.
    if (lost)
        return FailEnd(c, c.args[1], calibrate, OperationEnd::Lost(QStringLiteral("port lost")));
    if (stopped)
        return FailEnd(c, c.args[1], calibrate, OperationEnd::Stop(QStringLiteral("stopped")));
    // Counted against all stations of the run, including those dropped after the first set-point.
    if (!failed.empty())
        return FailEnd(
            c, c.args[1], calibrate,
            OperationEnd::Fail(
                QStringLiteral("%1 of %2 modules failed").arg(failed.size()).arg(stations.size())));
    // Reached only when the modules themselves came through; an unkept record alone still makes
    // the run fail.
    if (!unkept.isEmpty())
        return c.fail(unkept.last(), kExitFailed);
    return kExitOk;
}

}  // namespace tqm
