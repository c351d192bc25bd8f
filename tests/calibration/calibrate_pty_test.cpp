// tqm8lk-cli calibrate end to end: the real binaries, the simulator on its pseudo-terminal
// reading 1.3 degrees high, the certificate's PDF read back by pdftotext. Waits are bounded
// waits for a process; none measures time.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/cli_on_pty.h"

namespace tqm::testing {
namespace {

// The simulator reading 1.3 degrees high, its offset +0.2, at 24.6 degrees.
class CalibrateOnPty : public CliOnPtyTest {
  protected:
    void SetUp() override {
        StartSimulator(
            {"--ambient", "24.6", "--reading-error", "1.3", "--noise", "1", "--offset", "0.2"});
    }
};

TEST_F(CalibrateOnPty, CalibratesTheSimulatorAndThePdfOpens) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; ./test.sh installs it";
    const QString pdf = home_.filePath(QStringLiteral("certificate.pdf"));
    const QString csv = home_.filePath(QStringLiteral("certificate.csv"));
    Ran r = cli({"calibrate", "COM1", "--reference", "24.60", "--instrument", "PT100-7",
                 "--uncertainty", "0.05", "--operator", "Li Wei", "--pdf", pdf, "--csv", csv},
                180000);
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    // Read 24.6 + 1.3 + 0.2 = 26.1 (noise +-0.1): the offset goes from +0.2 to -1.3.
    EXPECT_TRUE(r.out.contains(QStringLiteral("offset-before: +0.2 °C\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("offset-after: -1.3 °C\n"))) << r.out.toStdString();

    // The module holds it, read by another run of the tool.
    Ran read = cli({"read", "COM1", "offset"});
    EXPECT_EQ(read.out, QStringLiteral("offset = -1.3 °C\n"));

    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Every value the command printed is on the page.
    const QStringList onThePage = {"reference",   "as-found",     "as-left",
                                   "difference",  "offset-after", "instrument",
                                   "uncertainty", "next-due",     "module-id"};
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (onThePage.contains(line.section(QStringLiteral(": "), 0, 0))) {
            EXPECT_TRUE(text.contains(line.section(QStringLiteral(": "), 1)))
                << line.toStdString() << "\n"
                << text.toStdString();
        }
    }
    EXPECT_TRUE(text.contains(QStringLiteral("24.60 °C")));
    EXPECT_TRUE(text.contains(QStringLiteral("PASS")));
    EXPECT_TRUE(QFile::exists(csv));
}

}  // namespace
}  // namespace tqm::testing
