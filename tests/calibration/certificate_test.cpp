/*
 * Turns one finished calibration into a certificate and checks that its fields survive into CSV,
 * PDF and the stored record. The fixture runs a passing calibration with awkward texts in it and
 * keeps both the world and the certificate, so a test can compare the output with the certificate
 * or with the calibration result behind it. CSV is read back through a small parser here, PDF
 * through the external pdftotext. The last test builds its own world, because it needs a
 * calibration that fails.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "calibration/certificate.h"
#include "calibration/certificate_pdf.h"
#include "calibration_world.h"
#include "records/record_json.h"

namespace tqm::testing {
namespace {

// A calibrated module's certificate, saved as CSV and PDF and read back from the files.
struct CertificateTest : ::testing::Test {
    CalibrationWorld w;
    QTemporaryDir dir;
    Certificate cert;

    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
        // valid folder and a calibration that passed.
        ASSERT_TRUE(dir.isValid());
        Ambient air;
        // Air of 23.1 with 1.7 of error and an offset of -0.4 reads 24.4. Against the reference of
        // 23.1 the new offset is -0.4 - 1.3 = -1.7, before noise.
        air.tenths = 231;
        air.sensorErrorTenths = 17;
        air.noiseTenths = 1;
        w.bench(air, -4);
        CalibrationSettings s;
        s.referenceC = 23.1;
        // The comma and the quotes force the CSV writer to quote this cell and double the quotes
        // inside it.
        s.instrumentId = QStringLiteral("PT100, lab \"A\"");
        s.uncertaintyC = 0.05;
        // Characters outside ASCII check the UTF-8 of the CSV and the fonts of the PDF.
        s.operatorName = QStringLiteral("王芳");
        s.stationName = QStringLiteral("line 2");
        w.calibrate(s);
        ASSERT_TRUE(w.calibration->result().end.passed());
        // The last argument is the number of days until the next calibration is due.
        cert = MakeCertificate(w.calibration->settings(), w.calibration->result(),
                               w.calibration->record(), 180);
    }

    // A missing key gives a text that names it, so the comparison fails with a readable message
    // instead of following a null pointer.
    QString Value(const QString& key) const {
        const CertificateField* f = cert.Find(key);
        return f ? f->value : QStringLiteral("<missing %1>").arg(key);
    }
};

// RFC 4180 cells of one line, quotes undone.
QStringList CsvLine(const QString& line) {
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        // Two quotes inside a quoted cell stand for one. This has to come before the toggle below,
        // or the first of the pair would close the cell. The cell `"PT100, lab ""A"""` gives
        // PT100, lab "A": the last quote has no partner and closes it.
        if (quoted && ch == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == ch) {
            cell += ch;
            ++i;
        } else if (ch == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (ch == QLatin1Char(',') && !quoted) {
            // A comma ends the cell only outside quotes; inside them it falls through and is kept
            // as text.
            cells << cell;
            cell.clear();
        } else {
            cell += ch;
        }
    }
    // No comma follows the last cell, so it is added here. An empty line therefore gives one empty
    // cell, not none.
    cells << cell;
    return cells;
}

TEST_F(CertificateTest, HoldsTheCalibrationsFields) {
    const CalibrationResult& r = w.calibration->result();
    EXPECT_EQ(Value("reference"), QStringLiteral("23.10"));
    EXPECT_EQ(Value("as-found"), QString::number(*r.asFoundC, 'f', 2));
    EXPECT_EQ(Value("as-left"), QString::number(*r.asLeftC, 'f', 2));
    // The certificate shows two decimals, so the expected difference is rounded to hundredths
    // before the exact comparison.
    EXPECT_EQ(Value("difference").toDouble(), std::round((*r.asLeftC - 23.1) * 100) / 100);
    EXPECT_EQ(Value("offset-before"), QStringLiteral("-0.4"));
    // QString::number writes no plus sign. That matches here because the new offset is negative;
    // the certificate itself writes a zero offset as +0.0.
    EXPECT_EQ(Value("offset-after"), QString::number(*r.offsetNeeded / 10.0, 'f', 1));
    EXPECT_EQ(Value("date"), QStringLiteral("2026-03-02"));
    // 29 days are left in March, then 30, 31, 30 and 31 up to the end of July make 151, and 29
    // more reach August 29.
    EXPECT_EQ(Value("next-due"), QStringLiteral("2026-08-29"));  // 180 days on
    EXPECT_EQ(Value("result"), QStringLiteral("PASS"));
    EXPECT_EQ(Value("module-id"), ModuleIdText(w.calibration->record().moduleId));
    EXPECT_EQ(Value("baud-rate"), QStringLiteral("9600 baud"));
}

TEST_F(CertificateTest, CsvReadsBackFieldForField) {
    QString why;
    const QString path = dir.filePath(QStringLiteral("cert.csv"));
    ASSERT_TRUE(SaveCertificateCsv(cert, path, why)) << why.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);  // header, values, the empty rest after the last line end
    const QStringList keys = CsvLine(lines[0]);
    const QStringList values = CsvLine(lines[1]);
    // Cells are found by the index of their header, so both lines need the same number of cells.
    ASSERT_EQ(keys.size(), values.size());
    // A missing column gives a text that names it, as Value does for a missing field.
    const auto at = [&](const QString& key) {
        const int i = keys.indexOf(key);
        return i < 0 ? QStringLiteral("<no column %1>").arg(key) : values[i];
    };
    EXPECT_EQ(at(QStringLiteral("reference (°C)")), QStringLiteral("23.10"));
    EXPECT_EQ(at(QStringLiteral("instrument")), QStringLiteral("PT100, lab \"A\""));
    EXPECT_EQ(at(QStringLiteral("uncertainty (°C)")), QStringLiteral("0.05"));
    EXPECT_EQ(at(QStringLiteral("as-found (°C)")), Value("as-found"));
    EXPECT_EQ(at(QStringLiteral("as-left (°C)")), Value("as-left"));
    EXPECT_EQ(at(QStringLiteral("difference (°C)")), Value("difference"));
    EXPECT_EQ(at(QStringLiteral("operator")), QStringLiteral("王芳"));
    EXPECT_EQ(at(QStringLiteral("next-due")), QStringLiteral("2026-08-29"));
    EXPECT_EQ(at(QStringLiteral("module-id")), ModuleIdText(w.calibration->record().moduleId));
    EXPECT_EQ(at(QStringLiteral("station-address")), QStringLiteral("1"));
    // The certificate's number is the id of the calibration's record, which ties the two together.
    EXPECT_EQ(at(QStringLiteral("certificate")), w.sink.records.at(0).id);
}

// A laboratory opens the CSV in a spreadsheet: a typed text that would run as a formula stays
// text, while a signed measurement stays a number.
TEST_F(CertificateTest, CsvTextsNeverRunAsFormulasAndSignedFiguresStayNumbers) {
    // Works on a copy, so the two planted values do not touch the fixture's certificate.
    Certificate c = cert;
    for (CertificateField& f : c.fields) {
        if (f.key == QLatin1String("operator"))
            f.value = QStringLiteral("=HYPERLINK(\"http://x\")");
        // A leading minus can start a formula just as an equals sign can, so the writer has to go
        // by the kind of field and not by the first character alone.
        if (f.key == QLatin1String("difference"))
            f.value = QStringLiteral("-0.04");
    }
    const QStringList lines = CertificateCsv(c).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    const QStringList keys = CsvLine(lines[0]);
    const QStringList values = CsvLine(lines[1]);
    ASSERT_EQ(keys.size(), values.size());
    // The apostrophe in front makes a spreadsheet take the cell as text. The quotes around the
    // address are ordinary CSV quoting and are gone after CsvLine.
    EXPECT_EQ(values[keys.indexOf(QStringLiteral("operator"))],
              QStringLiteral("'=HYPERLINK(\"http://x\")"));
    EXPECT_EQ(values[keys.indexOf(QStringLiteral("difference (°C)"))], QStringLiteral("-0.04"));
}

// The record keeps its certificate: made again from the record alone, also after the record
// went through JSON lines (an export, the server), it is the certificate of the calibration.
TEST_F(CertificateTest, TheRecordKeepsItsCertificate) {
    const OperationRecord& kept = w.sink.records.at(0);
    QString why;
    // Through JSON and back, so a field lost or changed on the way would show in the comparison
    // below.
    const std::optional<OperationRecord> back = RecordFromJson(RecordToJson(kept), why);
    ASSERT_TRUE(back) << why.toStdString();
    const std::optional<Certificate> again = CertificateFromRecord(*back);
    ASSERT_TRUE(again);
    // CertificateFromRecord takes no interval, so the one to compare with is made with the
    // default. The fixture's own certificate was made for 180 days and is not used here.
    const Certificate made = MakeCertificate(w.calibration->settings(), w.calibration->result(),
                                             kept, kDefaultCalibrationIntervalDays);
    // Comparing the CSV text covers the fields, their order and their units in one step.
    EXPECT_EQ(CertificateCsv(*again), CertificateCsv(made));
    EXPECT_EQ(again->passed, made.passed);
    EXPECT_EQ(again->Find(QStringLiteral("certificate"))->value, kept.id);
    OperationRecord other = kept;
    other.kind = OperationKind::SettingWrite;
    EXPECT_FALSE(CertificateFromRecord(other));
    // Starts again from the good record, so that the missing measurements are the only reason left
    // to refuse it.
    other = kept;
    other.measurements = QJsonArray{};
    EXPECT_FALSE(CertificateFromRecord(other));  // a record of an older version
}

TEST_F(CertificateTest, PdfOpensAndShowsItsValues) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; ./test.sh installs it";
    QString why;
    const QString path = dir.filePath(QStringLiteral("cert.pdf"));
    ASSERT_TRUE(SaveCertificatePdf(cert, path, why)) << why.toStdString();
    QProcess p;
    // The final dash sends the text to standard output, and -layout keeps a label and its value
    // side by side as on the page.
    p.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* key : {"reference", "as-found", "as-left", "difference", "offset-after",
                            "next-due", "module-id", "instrument"}) {
        const CertificateField* f = cert.Find(QLatin1String(key));
        // Has to stop the test, since the next line follows the pointer.
        ASSERT_NE(f, nullptr) << key;
        // Looks for the text as displayed, which Shown gives, and not for the bare value.
        EXPECT_TRUE(text.contains(f->Shown())) << key << " " << f->Shown().toStdString() << "\n"
                                               << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Calibration Certificate")));
    // One page (pdftotext ends each with a form feed), numbered, signature and end mark on it:
    // the window's preview shows the first page.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Signature")));
    EXPECT_TRUE(text.contains(QStringLiteral("End of certificate")));
    EXPECT_TRUE(text.contains(QStringLiteral("王芳")));
    EXPECT_TRUE(text.contains(QStringLiteral("PASS")));
}

TEST_F(CertificateTest, PdfToAFolderThatIsNotThereSaysWhy) {
    QString why;
    // The temporary folder exists but no/such inside it does not, so both savers have to fail and
    // not create the path.
    EXPECT_FALSE(SaveCertificatePdf(cert, dir.filePath(QStringLiteral("no/such/cert.pdf")), why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(SaveCertificateCsv(cert, dir.filePath(QStringLiteral("no/such/cert.csv")), why));
}

TEST(Certificate, OfAFailedCalibrationSaysWhyAndGivesNoDueDate) {
    CalibrationWorld w;
    Ambient air;
    // Reading 14.0 degrees low needs an offset beyond 12.7, so the run ends after as-found with
    // nothing written.
    air.sensorErrorTenths = -140;
    w.bench(air);
    w.calibrate(CalibrationSettings{});
    const Certificate c = MakeCertificate(w.calibration->settings(), w.calibration->result(),
                                          w.calibration->record(), 365);
    EXPECT_EQ(c.Find(QStringLiteral("result"))->value, QStringLiteral("FAIL"));
    EXPECT_TRUE(c.Find(QStringLiteral("reason"))->value.contains(QLatin1String("cannot hold")));
    // An interval of 365 days was passed in, but a failed calibration must not promise a date.
    EXPECT_TRUE(c.Find(QStringLiteral("next-due"))->value.isEmpty());
    EXPECT_TRUE(c.Find(QStringLiteral("as-left"))->value.isEmpty());
    // The offset the module still has, not the one that was needed and refused.
    EXPECT_EQ(c.Find(QStringLiteral("offset-after"))->value, QStringLiteral("+0.0"));
}

}  // namespace
}  // namespace tqm::testing
