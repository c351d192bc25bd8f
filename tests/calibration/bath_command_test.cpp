/*
 * Runs the calibrate command in virtual time against simulated modules and checks what it leaves
 * behind: exit code, summary rows, records, certificate files and the offset held in the modules.
 * Bench puts the modules on one line before the run; Offset and Lines read the outcome afterwards.
 * The interrupted callback, polled while the command works, is used either to stop the run or to
 * move the bath to another temperature midway. The fixture takes another route: it calibrates two
 * modules through BathWorld and checks the certificates built from their results, first field by
 * field, then as text extracted from a PDF.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bath_world.h"
#include "calibration/certificate_pdf.h"
#include "calibration/laboratory_certificate.h"
#include "module/registers.h"
#include "records/module_id.h"

namespace tqm::testing {
namespace {

// A module at `address` on COM1's line reading `errorTenths` off, beside the others.
ModuleModel& Bench(CliWorld& w, std::uint8_t address, std::int16_t errorTenths) {
    ModuleConfig c;
    c.address = address;
    c.seed = 40U + address;
    // The air temperature stays at Ambient's default. The tests count on it matching their 25 °C
    // reference: a sensor error of 9 tenths must then call for an offset of exactly -9.
    Ambient a;
    a.sensorErrorTenths = errorTenths;
    c.ambient = a;  // no noise: the figures of the summary are exact
    // The first module of a world is made by module(), later ones by joined() on the same port, so
    // the choice depends on what w already holds.
    return w.modules.empty() ? w.module(1, c) : w.joined(1, c);
}

// The register is an unsigned 16-bit word holding a signed count of tenths: an offset of -9 is
// stored as 65527 and the cast brings it back. The read must yield a value, since the result is
// dereferenced unchecked.
std::int16_t Offset(CliWorld& w, ModuleModel& m) {
    return static_cast<std::int16_t>(*m.ReadRegister(reg::kOffset, w.sched.now()));
}

// Skipping empty parts drops the piece after the final newline, so size() counts real rows.
QStringList Lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Two modules that can be adjusted share the line with one that gives no reply, which shows that a
// failure changes the exit code without costing the others their calibration.
TEST(BathCommand, CalibratesTheListedStationsEachWithItsCertificate) {
    CliWorld w;
    ModuleModel& a = Bench(w, 3, 9);
    ModuleModel& b = Bench(w, 7, -6);
    ModuleModel& silent = Bench(w, 9, 0);
    silent.Faults().silent = true;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("pdf"));
    const QString csv = dir.filePath(QStringLiteral("csv"));
    EXPECT_EQ(w.run({"calibrate", "COM1", "--address", "3,7,9", "--reference", "25", "--csv",
                     csv.toUtf8().constData(), "--laboratory", "Lab 5", "--uncertainty", "0.05"}),
              kExitFailed);
    // The exit code says just that something failed; the count is in the last error line.
    EXPECT_EQ(w.lastError(), QStringLiteral("tqm8lk-cli: calibrate: 1 of 3 modules failed"));
    EXPECT_EQ(Offset(w, a), -9);
    EXPECT_EQ(Offset(w, b), 6);
    // The summary: a header and one line per module, in the order asked.
    const QStringList rows = Lines(w.out);
    // Three modules and the header make four rows, so rows[i] is the i-th station asked for.
    ASSERT_EQ(rows.size(), 4) << w.out.toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("station  id"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("3 "))) << rows[1].toStdString();
    // The offset is printed in degrees with its sign, -9 tenths as -0.9. The spaces on both sides
    // make the match cover a whole column and not part of a longer number.
    EXPECT_TRUE(rows[1].contains(QStringLiteral(" -0.9 "))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(QStringLiteral(" +0.6 "))) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("9 ")));
    EXPECT_TRUE(
        rows[3].contains(QStringLiteral("FAIL: reading the module's settings failed: "
                                        "no reply")))
        << rows[3].toStdString();
    // The silent station counts too: it gets a record and a certificate file although nothing
    // could be read from it.
    EXPECT_EQ(w.records.kept.size(), 3U);
    for (const char* name : {"station-3.csv", "station-7.csv", "station-9.csv"})
        EXPECT_TRUE(QFile::exists(QDir(csv).filePath(QLatin1String(name)))) << name;
    // With several stations, --csv names a directory that receives one file per station.
    QFile f(QDir(csv).filePath(QStringLiteral("station-7.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Lab 5")));
    EXPECT_TRUE(text.contains(QStringLiteral("expanded-uncertainty (°C)")));
}

// No addresses are given, so the stations have to come from the survey. Both modules pass, hence
// exit code 0.
TEST(BathCommand, AllCalibratesEveryModuleTheSurveyFinds) {
    CliWorld w;
    ModuleModel& a = Bench(w, 4, 5);
    ModuleModel& b = Bench(w, 11, -12);
    ASSERT_EQ(w.run({"calibrate", "COM1", "--all", "--reference", "25", "--json"}), 0)
        << w.err.toStdString();
    EXPECT_EQ(Offset(w, a), -5);
    EXPECT_EQ(Offset(w, b), 12);
    const QStringList rows = Lines(w.out);
    // With --json there is no header row: two modules give two lines, each a JSON object of its
    // own.
    ASSERT_EQ(rows.size(), 2) << w.out.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(rows[0].toUtf8()).object();
    EXPECT_EQ(first[QStringLiteral("station")].toInt(), 4);
    EXPECT_TRUE(first[QStringLiteral("expanded-uncertainty")].isDouble());
    // JSON carries the offset as a number in degrees: the 5 tenths that station 4 reads high
    // become -0.5.
    EXPECT_DOUBLE_EQ(first[QStringLiteral("offset")].toDouble(), -0.5);
    EXPECT_EQ(QJsonDocument::fromJson(rows[1].toUtf8()).object()[QStringLiteral("station")], 11);
}

TEST(BathCommand, StoppedEndsEveryModule) {
    CliWorld w;
    Bench(w, 1, 3);
    Bench(w, 2, 4);
    // Once both modules' readings have begun.
    w.interrupted = [&w] { return w.written() > 20; };
    EXPECT_EQ(w.run({"calibrate", "COM1", "--address", "1,2", "--reference", "25"}), kExitStopped);
    EXPECT_EQ(w.lastError(), QStringLiteral("tqm8lk-cli: calibrate: stopped"));
    EXPECT_EQ(w.records.kept.size(), 2U);
    // Only the start of the reason is compared, because the phase named after it depends on where
    // the stop finds the module.
    for (const OperationRecord& r : w.records.kept)
        EXPECT_TRUE(r.reason.startsWith(QStringLiteral("stopped during")))
            << r.reason.toStdString();
}

// The certificate of one module of a bath, with everything a laboratory puts on it.
struct LaboratoryCertificateTest : ::testing::Test {
    BathWorld w;
    // Filled by position: name, address, place, customer, method, authoriser. A change in the
    // member order of Laboratory would put these texts in the wrong fields.
    Laboratory lab{QStringLiteral("Thermal Lab 2"),
                   QStringLiteral("No. 8 Road, Suzhou"),
                   QStringLiteral("Line 4, hall B"),
                   QStringLiteral("ACME Sensors"),
                   QStringLiteral("WI-CAL-07 comparison in a stirred bath"),
                   QStringLiteral("Zhang Min")};
    RunConditions run;
    void SetUp() override {
        // BathWorld::add gives these modules a noise of one tenth, so their figures are not round;
        // the tests compare certificates with the calibration's own results instead of fixed
        // numbers.
        w.add(5, 7);
        w.add(6, -4);
        run.ambientC = 22.5;
        run.humidityPercent = 45;
        run.referenceCertificate = QStringLiteral("NIM-2026-1187");
        run.referenceDue = QDate(2027, 5, 31);
        run.uncertainty.referenceU = 0.05;
        run.uncertainty.bathStabilityC = 0.02;
        run.uncertainty.bathUniformityC = 0.03;
        // The same uncertainty inputs go into the calibration here and later reach the certificate
        // through run, so they must be set before this call for the two to agree.
        w.calibrate({5, 6}, BathWorld::Reference(25.0), run.uncertainty);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // results without checking again that the bath finished.
        ASSERT_TRUE(w.bath->finished());
    }
    // A key that is absent yields a marker text instead of a null dereference, so the failed
    // comparison names the missing field.
    static QString Value(const Certificate& c, const char* key) {
        const CertificateField* f = c.Find(QLatin1String(key));
        return f ? f->value : QStringLiteral("<missing %1>").arg(QLatin1String(key));
    }
};

TEST_F(LaboratoryCertificateTest, HoldsEveryFieldAndTheFiguresOfItsOwnModule) {
    for (std::size_t i = 0; i < 2; ++i) {
        const BathModuleResult m = w.bath->result(i);
        const Certificate c = MakeLaboratoryCertificate(m, lab, run);
        const CalibrationResult& r = m.calibration->result();
        ASSERT_TRUE(r.end.passed());
        EXPECT_EQ(Value(c, "laboratory"), lab.name);
        EXPECT_EQ(Value(c, "laboratory-address"), lab.address);
        EXPECT_EQ(Value(c, "place"), lab.place);
        EXPECT_EQ(Value(c, "customer"), lab.customer);
        EXPECT_EQ(Value(c, "method"), lab.method);
        EXPECT_EQ(Value(c, "authoriser"), lab.authoriser);
        EXPECT_EQ(Value(c, "ambient"), QStringLiteral("22.5"));
        EXPECT_EQ(Value(c, "humidity"), QStringLiteral("45"));
        EXPECT_EQ(Value(c, "reference-certificate"), QStringLiteral("NIM-2026-1187"));
        EXPECT_EQ(Value(c, "reference-due"), QStringLiteral("2027-05-31"));
        EXPECT_EQ(Value(c, "coverage-factor"), QStringLiteral("2"));
        EXPECT_EQ(Value(c, "expanded-uncertainty"),
                  QString::number(m.uncertainty->expanded, 'f', 3));
        // The reference's 0.05 is an expanded uncertainty with k = 2, so its standard uncertainty
        // is 0.05 / 2 = 0.0250.
        EXPECT_EQ(Value(c, "u-reference"), QStringLiteral("0.0250"));
        // The uniformity is taken as the half-width of a rectangular distribution and divided by
        // the square root of 3: 0.03 gives 0.0173.
        EXPECT_EQ(Value(c, "u-bath-uniformity"), QString::number(0.03 / std::sqrt(3.0), 'f', 4));
        EXPECT_EQ(Value(c, "result"), VerdictText(m.verdict));
        EXPECT_TRUE(Value(c, "decision-rule").contains(QStringLiteral("ILAC-G8")));
        EXPECT_EQ(Value(c, "statement"),
                  QStringLiteral("The results relate only to the item calibrated."));
        EXPECT_EQ(Value(c, "as-found"), QString::number(*r.asFoundC, 'f', 2));
        EXPECT_EQ(Value(c, "as-left"), QString::number(*r.asLeftC, 'f', 2));
        EXPECT_EQ(Value(c, "module-id"), ModuleIdText(m.calibration->record().moduleId));
        EXPECT_EQ(Value(c, "station-address"), QString::number(5 + i));
        EXPECT_TRUE(Value(c, "next-due").isEmpty()) << "a next-due date nobody asked for";
    }
    // SetUp leaves nextDue unset, which gave the empty field above; the same result with a date
    // set must now show it.
    run.nextDue = QDate(2027, 3, 1);
    EXPECT_EQ(Value(MakeLaboratoryCertificate(w.bath->result(0), lab, run), "next-due"),
              QStringLiteral("2027-03-01"));
}

TEST_F(LaboratoryCertificateTest, PdfNumbersEveryPageAndMarksItsEnd) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; ./test.sh installs it";
    QTemporaryDir dir;
    const Certificate c = MakeLaboratoryCertificate(w.bath->result(0), lab, run);
    const QString path = dir.filePath(QStringLiteral("c.pdf"));
    QString why;
    ASSERT_TRUE(SaveCertificatePdf(c, path, why)) << why.toStdString();
    QProcess p;
    // The final "-" sends the text to standard output, and -layout keeps label and value on one
    // line as they stand on the page.
    p.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends every page with a form feed.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // With a single page, the checks below could not tell a mark on the last page from a mark on
    // every page.
    ASSERT_GE(pages.size(), 2) << text.toStdString();
    const QString id = Value(c, "certificate");
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(id)) << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())))
            << pages[i].toStdString();
        // Comparing two booleans checks both directions: the end mark must be on the last page and
        // absent from those before it.
        EXPECT_EQ(pages[i].contains(QStringLiteral("End of certificate")), i + 1 == pages.size());
    }
    for (const char* key : {"laboratory", "customer", "method", "reference-certificate",
                            "expanded-uncertainty", "authoriser", "as-found", "as-left"}) {
        EXPECT_TRUE(text.contains(c.Find(QLatin1String(key))->Shown())) << key;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("results relate only to the item calibrated")));
    // Just the start of the rule is searched for: contains() needs unbroken text, and a sentence
    // wrapped on the page comes back with a line break in it.
    EXPECT_TRUE(text.contains(QStringLiteral("Guarded acceptance, guard band w = U (ILAC-")));
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// Two set-points: adjusted at 25 °C, checked at 50 °C once the bath is there. The bath stays at
// 25 °C for 30 s after the first point, steady all the while: only the window near 50 °C counts.
TEST(BathCommand, TwoSetPointsAdjustOnceAndListBoth) {
    CliWorld w;
    ModuleModel& a = Bench(w, 1, 7);
    ModuleModel& b = Bench(w, 2, -5);
    std::optional<std::uint64_t> firstDone;
    bool moved = false;
    // The callback serves as a clock hook and returns false throughout, so it does not stop the
    // run. Two kept records mean that both modules are done with the first point; that time is
    // noted once, and 30000 ms later the bath moves.
    w.interrupted = [&] {
        if (!firstDone && w.records.kept.size() == 2)
            firstDone = w.sched.now();
        if (firstDone && !moved && w.sched.now() >= *firstDone + 30000) {
            moved = true;
            for (auto [m, error] : {std::pair{&a, 7}, std::pair{&b, -5}}) {
                Ambient hot;
                hot.tenths = 500;
                // The new Ambient replaces the old one, so the sensor's error has to be given
                // again. Station 1 then reads 500 + 7 - 7 = 500 tenths at the second point, its
                // offset still cancelling the error.
                hot.sensorErrorTenths = static_cast<std::int16_t>(error);
                m->SetAmbient(hot, w.sched.now());
            }
        }
        return false;
    };
    QTemporaryDir dir;
    ASSERT_EQ(w.run({"calibrate", "COM1", "--address", "1,2", "--reference", "25", "--reference",
                     "50", "--max-readings", "200", "--csv", dir.path().toUtf8().constData()}),
              0)
        << w.err.toStdString() << w.out.toStdString();
    // Shows that the second point was reached through the move and did not end before it.
    ASSERT_TRUE(moved);
    EXPECT_EQ(Offset(w, a), -7) << "adjusted once, at the first point";
    EXPECT_EQ(Offset(w, b), 5);
    EXPECT_EQ(w.records.kept.size(), 4U) << "one record per module and point";
    EXPECT_TRUE(w.err.contains(QStringLiteral("set-point 2 of 2, 50.00 °C")));
    EXPECT_TRUE(w.out.contains(QStringLiteral("set-point 1: 25.00 °C, adjusted\n")));
    EXPECT_TRUE(w.out.contains(QStringLiteral("set-point 2: 50.00 °C, checked\n")));

    QFile f(QDir(dir.path()).filePath(QStringLiteral("station-2.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    const QStringList keys = lines[0].split(QLatin1Char(','));
    const QStringList values = lines[1].split(QLatin1Char(','));
    // Finds the column by its header and takes the value at the same index; an unknown header
    // gives a marker text instead of an index of -1.
    const auto at = [&](const char* key) {
        const int i = static_cast<int>(keys.indexOf(QString::fromUtf8(key)));
        return i < 0 ? QStringLiteral("<no %1>").arg(QLatin1String(key)) : values[i];
    };
    EXPECT_EQ(at("point-1-reference (°C)"), QStringLiteral("25.00"));
    // Station 2 read 24.5 °C in the 25 °C bath, an error of -0.50; its offset of +5 tenths brings
    // that to 0.00.
    EXPECT_EQ(at("point-1-as-found-error (°C)"), QStringLiteral("-0.50"));
    EXPECT_EQ(at("point-1-as-left-error (°C)"), QStringLiteral("0.00"));
    EXPECT_EQ(at("point-2-reference (°C)"), QStringLiteral("50.00"));
    // Checked at 50 °C, not at the 25 °C the bath was steady at first.
    EXPECT_EQ(at("point-2-as-found-error (°C)"), QStringLiteral("0.00"));
    EXPECT_EQ(at("point-2-verdict"), QStringLiteral("PASS"));
    EXPECT_EQ(at("result"), QStringLiteral("PASS"));
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// One station at two set-points: --csv names the file, as for one set-point.
TEST(BathCommand, OneStationAtTwoSetPointsKeepsItsFileName) {
    CliWorld w;
    ModuleModel& m = Bench(w, 1, 4);
    bool moved = false;
    w.interrupted = [&] {
        // One module means one record per point, so the first record marks the end of the point at
        // 25 °C, and the bath goes to 0 °C at once.
        if (!moved && w.records.kept.size() == 1) {
            moved = true;
            Ambient cold;
            cold.tenths = 0;
            cold.sensorErrorTenths = 4;
            m.SetAmbient(cold, w.sched.now());
        }
        return false;
    };
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("one.csv"));
    ASSERT_EQ(w.run({"calibrate", "COM1", "--reference", "25", "--reference", "0", "--csv",
                     csv.toUtf8().constData()}),
              0)
        << w.err.toStdString();
    EXPECT_TRUE(QFileInfo(csv).isFile());
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("point-2-reference")));
    // Still the offset from the first point: at 0 °C the module reads 0 + 4 - 4 = 0, and the
    // second point is a check that writes nothing.
    EXPECT_EQ(Offset(w, m), -4);
}

}  // namespace
}  // namespace tqm::testing
