/*
 * Calibrates a module against a reference thermometer and reports the outcome as a certificate.
 * RunCalibrate turns the parsed options into settings and refuses bad values, or a missing PDF
 * writer, before it opens the port. A run with several stations, --all or several references goes
 * to RunBathCalibrate; otherwise one Calibration works over one link until it ends or is
 * interrupted. Its result becomes the certificate, which is printed, then saved as CSV and PDF
 * where asked. The exit code covers the calibration's outcome, the files and the record.
 */
#include "cli/calibrate_command.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "calibration/calibration.h"
#include "calibration/certificate.h"
#include "calibration/laboratory_certificate.h"
#include "cli/command_util.h"
#include "cli/link_calibration_line.h"

namespace tqm {

bool ReadNumberOption(CommandContext& c, const char* option, double min, double max,
                      std::optional<double>& into) {
    const QString name = QLatin1String(option);
    if (!c.parser.isSet(name))
        return true;
    bool ok = false;
    const double v = c.parser.value(name).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < min || v > max) {
        c.fail(QStringLiteral("--%1 needs a number from %2 to %3, not \"%4\"")
                   .arg(name)
                   .arg(min)
                   .arg(max)
                   .arg(c.parser.value(name)),
               kExitUsage);
        return false;
    }
    into = v;
    return true;
}

namespace {

// Fills s and intervalDays from the options, the environment and c.args[1], which the caller must
// have checked to exist. On false, s may be partly filled and must not be used.
bool ReadSettings(CommandContext& c, CalibrationSettings& s, int& intervalDays) {
    std::optional<double> reference;
    std::optional<double> tolerance;
    std::optional<double> window;
    std::optional<double> spread;
    std::optional<double> maxReadings;
    std::optional<double> interval;
    // The chain stops at the first refusal, so one message is printed. uncertaintyC is optional in
    // the settings too and is read straight into them; tolerance, window, spread and max-readings
    // go through locals so that value_or can keep the settings' own default when an option is
    // absent.
    if (!ReadNumberOption(c, "reference", -200, 200, reference) ||
        !ReadNumberOption(c, "uncertainty", 0, 10, s.uncertaintyC) ||
        !ReadNumberOption(c, "tolerance", 0, 10, tolerance) ||
        !ReadNumberOption(c, "window", 2, 1000, window) ||
        !ReadNumberOption(c, "spread", 0, 10, spread) ||
        !ReadNumberOption(c, "max-readings", 2, 100000, maxReadings) ||
        !ReadNumberOption(c, "interval-days", 1, 3650, interval))
        return false;
    if (!reference) {
        c.fail(QStringLiteral("calibrate: --reference DEGREES (the reference thermometer's "
                              "value) is needed"),
               kExitUsage);
        return false;
    }
    s.referenceC = *reference;
    s.toleranceC = tolerance.value_or(s.toleranceC);
    // Counts are read as doubles and the cast drops a fraction: --window 10.9 gives 10. The
    // minimum of 2 still holds after the cast.
    s.windowReadings = static_cast<int>(window.value_or(s.windowReadings));
    s.stableSpreadC = spread.value_or(s.stableSpreadC);
    s.maxReadings = static_cast<int>(maxReadings.value_or(s.maxReadings));
    intervalDays = static_cast<int>(interval.value_or(kDefaultCalibrationIntervalDays));
    s.instrumentId = c.parser.value(QStringLiteral("instrument"));
    // The options win over the settings' [Records] station and operator.
    s.operatorName = c.parser.isSet(QStringLiteral("operator"))
                         ? c.parser.value(QStringLiteral("operator"))
                         : c.env.operatorName;
    s.stationName = c.parser.isSet(QStringLiteral("station"))
                        ? c.parser.value(QStringLiteral("station"))
                        : c.env.station;
    // station is the module's address on the line; stationName above is the workstation.
    s.station = c.common.address;
    s.timeoutMs = c.common.timeoutMs;
    s.port = c.args[1];
    return true;
}

// Fields come before settings, and an empty value leaves out its whole line rather than printing a
// bare key.
void PrintText(CommandContext& c, const Certificate& cert) {
    for (const auto* list : {&cert.fields, &cert.settings}) {
        for (const CertificateField& f : *list) {
            if (!f.value.isEmpty())
                c.env.out << f.key << QStringLiteral(": ") << f.Shown() << QLatin1Char('\n');
        }
    }
}

void PrintJson(CommandContext& c, const CalibrationResult& r, const Certificate& cert) {
    QJsonObject o;
    // An empty field is left out. A value becomes a JSON number only when it parses as one and has
    // a unit: 21.5 with a unit is a number, while an identifier such as 0042 without one stays
    // text and keeps its zeros.
    for (const CertificateField& f : cert.fields) {
        bool number = false;
        const double v = f.value.toDouble(&number);
        if (!f.value.isEmpty())
            o.insert(f.key, number && !f.unit.isEmpty() ? QJsonValue(v) : QJsonValue(f.value));
    }
    o.insert(QStringLiteral("passed"), r.end.passed());
    QJsonObject settings;
    for (const CertificateField& f : cert.settings)
        settings.insert(f.key, f.value);
    o.insert(QStringLiteral("settings"), settings);
    c.env.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << QLatin1Char('\n');
}

}  // namespace

void AddCalibrateOptions(QCommandLineParser& p) {
    // A value name makes the option take a value. No default is handed to the parser, so an absent
    // option reads as an empty string; the defaults in the help texts are applied elsewhere, and a
    // changed default must be changed here as well.
    const auto opt = [&p](const char* name, const char* help, const char* value) {
        p.addOption(
            QCommandLineOption(QLatin1String(name), QLatin1String(help), QLatin1String(value)));
    };
    opt("reference",
        "The reference thermometer's value in degrees Celsius (needed). Once per set-point: the "
        "first adjusts the offset, the later ones only check it.",
        "degrees");
    opt("near",
        "At a later set-point, a stable window counts only within this many degrees of the "
        "reference (default 1).",
        "degrees");
    opt("instrument", "The reference thermometer's id, for the certificate.", "id");
    opt("uncertainty", "The reference's uncertainty in degrees, for the certificate.", "degrees");
    opt("tolerance", "As-left passes within this many degrees of the reference (default 0.2).",
        "degrees");
    opt("window", "Readings a stable window holds (default 10).", "n");
    opt("spread", "Largest spread of a stable window in degrees (default 0.2).", "degrees");
    opt("max-readings",
        "Readings a phase may take before it gives up on a stable window (default 120).", "n");
    opt("operator", "Who calibrates, for the certificate.", "name");
    opt("station", "The workstation, for the certificate.", "name");
    opt("interval-days", "Days until the next calibration is due (default: no next-due date).",
        "days");
    opt("next-due", "The next calibration's due date, for the certificate (none by default).",
        "date");
    opt("pdf", "Save the certificate as PDF here (a folder with several modules).", "file");
    opt("csv", "Save the certificate as CSV here (a folder with several modules).", "file");
    p.addOption(QCommandLineOption(
        QStringLiteral("all"),
        QStringLiteral("Calibrate every module a survey of the line finds, in one bath.")));
    // The certificate's laboratory fields; the settings' [Calibration] gives their defaults.
    opt("laboratory", "The calibrating laboratory.", "name");
    opt("lab-address", "The laboratory's address.", "text");
    opt("place", "Where the calibration took place (default: the laboratory's address).", "text");
    opt("customer", "The customer.", "name");
    opt("method", "The calibration method or procedure.", "text");
    opt("authoriser", "Who authorises the certificate.", "name");
    opt("ambient", "The room's temperature during the run, in degrees.", "degrees");
    opt("humidity", "The room's relative humidity during the run, in percent.", "percent");
    opt("reference-certificate", "The reference thermometer's own certificate number.", "text");
    opt("reference-due", "The reference's certificate due date.", "date");
    opt("reference-k", "The coverage factor of the reference's uncertainty (default 2).", "k");
    opt("bath-stability", "The bath's stability, half-width in degrees (default 0).", "degrees");
    opt("bath-uniformity", "The bath's uniformity, half-width in degrees (default 0).", "degrees");
}

int RunCalibrate(CommandContext& c) {
    // args[0] is the command's own name, so a size of two means exactly one port.
    if (c.args.size() != 2)
        return c.fail(QStringLiteral("calibrate: tqm8lk-cli calibrate PORT --reference DEGREES"),
                      kExitUsage);
    CalibrationSettings settings;
    int intervalDays = kDefaultCalibrationIntervalDays;
    if (!ReadSettings(c, settings, intervalDays))
        return kExitUsage;
    const QString pdf = c.parser.value(QStringLiteral("pdf"));
    // Checked before the port opens, so that no module is adjusted for a certificate that cannot
    // be written.
    if (!pdf.isEmpty() && !c.env.saveCertificatePdf)
        return c.fail(QStringLiteral("calibrate: --pdf: %1")
                          .arg(c.env.certificatePdfMissing.isEmpty()
                                   ? QStringLiteral("no PDF writer in this program")
                                   : c.env.certificatePdfMissing),
                      kExitUsage);

    if (c.common.addresses.size() > 1 || c.parser.isSet(QStringLiteral("all")) ||
        c.parser.values(QStringLiteral("reference")).size() > 1)
        return RunBathCalibrate(c, settings, intervalDays);
    Laboratory lab;
    RunConditions run;
    if (!ReadRunConditions(c, settings, lab, run))
        return kExitUsage;

    Link link(c.env.serial, c.env.clock);
    const int open = OpenPort(c, c.args[1], c.common.line, link);
    if (open != kExitOk)
        return open;
    LinkCalibrationLine line(link, c.env.clock);
    NoRecords none;
    RecordSink& records = c.env.records != nullptr ? *c.env.records : none;
    Calibration calibration(line, records, settings);
    calibration.setCertificateIntervalDays(intervalDays);
    // Progress goes to the error stream, which leaves the output stream to the certificate, and
    // each reading is flushed so that it shows at once. The handler is connected before Start() so
    // that it is in place for the first reading.
    if (c.env.progress) {
        calibration.Reading.connect([&](double celsius, CalibrationPhase phase) {
            c.env.err << (phase == CalibrationPhase::AsFound ? "as-found" : "as-left")
                      << QStringLiteral(" reading %1 °C (%2%)\n")
                             .arg(celsius, 0, 'f', 1)
                             .arg(calibration.progress());
            c.env.err.flush();
        });
    }
    calibration.Start();
    line.Run(c.env.interrupted, [&calibration] { calibration.Stop(); });

    const CalibrationResult& r = calibration.result();
    // A due date already in the conditions wins. Otherwise it counts from the day the run ended:
    // an end on 1 March with 30 days gives 31 March.
    if (!run.nextDue && intervalDays > 0)
        run.nextDue = r.ended.date().addDays(intervalDays);
    const Certificate cert =
        MakeLaboratoryCertificate(Judge(calibration, run.uncertainty), lab, run);
    // A failed calibration has its certificate printed and saved too, since the outcome is looked
    // at only further down.
    if (c.common.json)
        PrintJson(c, r, cert);
    else
        PrintText(c, cert);
    QString why;
    const QString csv = c.parser.value(QStringLiteral("csv"));
    // The two-argument arg() fills both markers in one pass, so a %2 within the file name stays as
    // it is.
    if (!csv.isEmpty() && !SaveCertificateCsv(cert, csv, why))
        return c.fail(QStringLiteral("cannot save %1: %2").arg(csv, why), kExitFailed);
    if (!pdf.isEmpty() && !c.env.saveCertificatePdf(cert, pdf, why))
        return c.fail(QStringLiteral("cannot save %1: %2").arg(pdf, why), kExitFailed);
    const QString lostRecord =
        calibration.recordLost().isEmpty()
            ? QString()
            : QStringLiteral("records: the calibration record is not kept: ") +
                  calibration.recordLost();
    // A pass whose record was lost still exits with kExitFailed.
    if (r.end.passed())
        return lostRecord.isEmpty() ? kExitOk : c.fail(lostRecord, kExitFailed);
    // A failed calibration takes its exit code from FailEnd, so the lost record is only mentioned
    // beside it.
    if (!lostRecord.isEmpty())
        c.env.err << "tqm8lk-cli: " << lostRecord << '\n';
    return FailEnd(c, c.args[1], QString(), r.end);
}

}  // namespace tqm
