// tqm8lk-cli calibrate of a bath end to end: tqm8lk-sim with four modules on its pty, each
// with its own reading error, calibrated in one run; the four certificates' PDFs read back by
// pdftotext. Short stable windows keep it to a few seconds. Waits are bounded waits for a
// process; none measures time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/cli_on_pty.h"

namespace tqm::testing {
namespace {

// Sets up the two things the command needs before it starts: a simulator with its modules and a
// settings file in the test's home directory.
class BathOnPty : public CliOnPtyTest {
  protected:
    void SetUp() override {
        // The plain options describe the first module, and each --module adds another. All share
        // an ambient of 24.6, the reference used below, so the offset needed is the reading error
        // with its sign turned.
        StartSimulator({"--address", "2", "--ambient", "24.6", "--reading-error", "0.4", "--module",
                        "address=5,ambient=24.6,reading-error=-0.3", "--module",
                        "address=8,ambient=24.6,reading-error=1.1", "--module",
                        "address=12,ambient=24.6,reading-error=-0.8,noise=0"});
        // The laboratory from the settings' [Calibration], as a laboratory keeps it (a value
        // with a comma quoted, as QSettings writes it).
        QFile f(home_.filePath(QStringLiteral(".config/tqm8lk.conf")));
        // Append keeps whatever the settings file already holds; the new section header starts a
        // group of its own after it.
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Without the quotes QSettings would read the address as a list split at the comma. The
        // file is flushed and closed when f goes out of scope, before the test body starts the
        // command.
        f.write(
            "[Calibration]\nLaboratory=Thermal Lab 2\nAddress=\"No. 8 Road, Suzhou\"\n"
            "Method=WI-CAL-07 stirred bath comparison\nAuthoriser=Zhang Min\n"
            "Customer=ACME Sensors\n");
    }
};

TEST_F(BathOnPty, FourModulesFourCertificates) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; ./test.sh installs it";
    const QString dir = home_.filePath(QStringLiteral("certificates"));
    // Place, ambient and reference details come from the command line, while laboratory, method,
    // customer and authoriser come from the settings file, so the certificates must bring both
    // sources together. The 60000 is a limit in milliseconds, not an expected duration.
    Ran r = cli({"calibrate",
                 "COM1",
                 "--address",
                 "2,5,8,12",
                 "--reference",
                 "24.60",
                 "--instrument",
                 "PT100-7",
                 "--uncertainty",
                 "0.05",
                 "--window",
                 "3",
                 "--operator",
                 "Li Wei",
                 "--place",
                 "Hall B",
                 "--ambient",
                 "22.5",
                 "--humidity",
                 "45",
                 "--reference-certificate",
                 "NIM-2026-1187",
                 "--reference-due",
                 "2027-05-31",
                 "--bath-stability",
                 "0.02",
                 "--pdf",
                 dir},
                60000);
    // Code 0 needs all four modules to pass, since one failed module is enough for a failing exit
    // code.
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    // Each module's offset undoes its own error.
    const struct {
        int station;
        const char* offset;
    } expected[] = {{2, "-0.4"}, {5, "+0.3"}, {8, "-1.1"}, {12, "+0.8"}};
    const QStringList rows = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four modules and the header row, which is why the loop below reads row i + 1.
    ASSERT_EQ(rows.size(), 5) << r.out.toStdString();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const QString& row = rows[static_cast<int>(i) + 1];
        // The trailing space keeps station 2 from matching a longer number that starts with the
        // same digit.
        EXPECT_TRUE(row.startsWith(QString::number(expected[i].station) + QLatin1Char(' ')))
            << row.toStdString();
        EXPECT_TRUE(
            row.contains(QLatin1Char(' ') + QLatin1String(expected[i].offset) + QLatin1Char(' ')))
            << row.toStdString();
    }

    for (const auto& e : expected) {
        const QString pdf = QDir(dir).filePath(QStringLiteral("station-%1.pdf").arg(e.station));
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(30000));
        // pdftotext exits with a nonzero code when it cannot open the file, so a missing
        // certificate shows up here with its path.
        ASSERT_EQ(p.exitCode(), 0) << pdf.toStdString();
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* field :
             {"Thermal Lab 2", "No. 8 Road, Suzhou", "Hall B", "ACME Sensors",
              "WI-CAL-07 stirred bath comparison", "22.5 °C", "45 %RH", "NIM-2026-1187",
              "2027-05-31", "PT100-7", "Coverage factor k", "Expanded uncertainty U (k = 2)",
              "Guarded acceptance", "Zhang Min", "The results relate only to the item calibrated.",
              "End of certificate"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(field)))
                << e.station << ": " << field << "\n"
                << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Offset after")));
        // Ties the PDF to its own module: the four offsets differ, so a certificate filled with
        // another station's figures would not show this one.
        EXPECT_TRUE(text.contains(QString::fromLatin1(e.offset) + QStringLiteral(" °C")));
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(
                pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())))
                << e.station << " page " << i + 1;
        // Takes the text after the first "Next due" and cuts it at the end of that line, leaving
        // just the field's value; an unset date is printed as a dash.
        const QString due = text.section(QStringLiteral("Next due"), 1, 1).section('\n', 0, 0);
        EXPECT_EQ(due.trimmed(), QStringLiteral("—")) << "no next-due date was asked for";
    }
}

}  // namespace
}  // namespace tqm::testing
