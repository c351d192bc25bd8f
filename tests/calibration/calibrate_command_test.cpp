/*
 * Runs the `calibrate` command against one simulated module on COM1 and compares three outcomes:
 * the exit code, the text printed, and the offset register left in the module. Bench puts the
 * module into a CliWorld, the command line goes through that world, and the register is then read
 * directly from the model, not taken from what the command claims. Exit codes tell the outcomes
 * apart: 0 for a pass, 1 for a calibration that failed, 2 for arguments refused, 3 for the port
 * that cannot be used, 4 for an interruption.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "calibration_world.h"
#include "module/registers.h"

namespace tqm::testing {
namespace {

// The error is in tenths, so 9 makes the module read 0.9 degrees high. The air temperature is left
// at its default, and the expected offsets rely on that default matching the 25 degree reference.
ModuleModel& Bench(CliWorld& w, std::int16_t errorTenths) {
    ModuleConfig c;
    Ambient a;
    a.sensorErrorTenths = errorTenths;
    a.noiseTenths = 1;
    c.ambient = a;
    return w.module(1, c);
}

// `tqm8lk-cli calibrate` in virtual time.
TEST(CalibrateCommand, SetsTheOffsetPrintsTheCertificateAndSavesItsCsv) {
    CliWorld w;
    ModuleModel& m = Bench(w, 9);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("c.csv"));
    ASSERT_EQ(w.run({"calibrate", "COM1", "--reference", "25.00", "--instrument", "PT100-7",
                     "--operator", "Li Wei", "--csv", csv}),
              0)
        << w.err.toStdString();
    // The register comes back unsigned. Without the cast, -9 would compare as 65527.
    EXPECT_EQ(static_cast<std::int16_t>(*m.ReadRegister(reg::kOffset, w.sched.now())), -9);
    EXPECT_TRUE(w.out.contains(QStringLiteral("result: PASS\n"))) << w.out.toStdString();
    EXPECT_TRUE(w.out.contains(QStringLiteral("offset-after: -0.9 °C\n")));
    EXPECT_TRUE(w.out.contains(QStringLiteral("instrument: PT100-7\n")));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2);
    // The CSV header carries the unit, unlike the printed `offset-after:` line, so the column is
    // looked up under its full name.
    const int col =
        static_cast<int>(lines[0].split(',').indexOf(QStringLiteral("offset-after (°C)")));
    ASSERT_GE(col, 0) << lines[0].toStdString();
    EXPECT_EQ(lines[1].split(',').at(col), QStringLiteral("-0.9"));
}

TEST(CalibrateCommand, JsonGivesNumbersAsNumbers) {
    CliWorld w;
    Bench(w, -4);
    ASSERT_EQ(w.run({"calibrate", "COM1", "--reference", "25", "--json"}), 0)
        << w.err.toStdString();
    // The whole output has to parse as one JSON document. A stray line of text would give an empty
    // object, and the checks below would fail.
    const QJsonObject o = QJsonDocument::fromJson(w.out.toUtf8()).object();
    EXPECT_TRUE(o[QStringLiteral("as-found")].isDouble()) << w.out.toStdString();
    EXPECT_TRUE(o[QStringLiteral("as-left")].isDouble());
    EXPECT_DOUBLE_EQ(o[QStringLiteral("reference")].toDouble(), 25.0);
    // The module reads 0.4 low, so the offset that corrects it is +0.4.
    EXPECT_DOUBLE_EQ(o[QStringLiteral("offset-after")].toDouble(), 0.4);
    EXPECT_TRUE(o[QStringLiteral("passed")].toBool());
    // The settings block keeps the display text with its unit, while the measured values above are
    // plain numbers.
    EXPECT_EQ(o[QStringLiteral("settings")][QStringLiteral("offset")].toString(),
              QStringLiteral("0.4 °C"));
}

TEST(CalibrateCommand, AnOffsetTheModuleCannotHoldIsRefusedAndNotWritten) {
    CliWorld w;
    // Reading 15.0 degrees low calls for an offset of +15.0, which is past the top of 12.7.
    ModuleModel& m = Bench(w, -150);
    EXPECT_EQ(w.run({"calibrate", "COM1", "--reference", "25"}), 1);
    EXPECT_TRUE(w.lastError().contains(QStringLiteral("cannot hold (-12.8 ... 12.7 °C)")))
        << w.lastError().toStdString();
    EXPECT_EQ(*m.ReadRegister(reg::kOffset, w.sched.now()), 0);
    EXPECT_TRUE(w.out.contains(QStringLiteral("result: FAIL\n")));
}

TEST(CalibrateCommand, StopsWhenInterrupted) {
    CliWorld w;
    Bench(w, 5);
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    // The environment is built by hand, with its own output strings, because the interrupted
    // callback has to be set before RunCli starts.
    CliEnv env{w.ports, w.clock, w.lineClock, w.codes, o, e};
    // Once the readings of as-found have begun: the settings read, then readings.
    env.interrupted = [&w] { return w.written() > 10; };
    EXPECT_EQ(RunCli({"tqm8lk-cli", "calibrate", "COM1", "--reference", "25"}, env), 4);
    e.flush();
    EXPECT_TRUE(err.contains(QStringLiteral("stopped during as-found"))) << err.toStdString();
}

// One refused command line, the exit code it must give, and a fragment of its last error message.
struct Refusal {
    QStringList args;
    int code;
    const char* says;
};

TEST(CalibrateCommand, RefusesWhatItCannotUse) {
    const Refusal cases[] = {
        {{"calibrate", "COM1"}, 2, "--reference DEGREES"},
        {{"calibrate", "COM1", "--reference", "warm"}, 2, "--reference needs a number"},
        {{"calibrate", "COM1", "--reference", "25", "--tolerance", "-1"},
         2,
         "--tolerance needs a number from 0 to 10"},
        {{"calibrate", "COM1", "--reference", "25", "--window", "1"}, 2, "--window needs"},
        {{"calibrate", "--reference", "25"}, 2, "tqm8lk-cli calibrate PORT"},
        {{"calibrate", "COM1", "COM2", "--reference", "25"}, 2, "tqm8lk-cli calibrate PORT"},
        {{"calibrate", "COM7", "--reference", "25"}, 3, "COM7"},
    };
    // A new world for each row keeps an error or a write left by one case from deciding the next.
    for (const Refusal& r : cases) {
        CliWorld w;
        Bench(w, 5);
        EXPECT_EQ(w.run(r.args), r.code) << r.args.join(' ').toStdString();
        EXPECT_TRUE(w.lastError().contains(QLatin1String(r.says)))
            << r.args.join(' ').toStdString() << ": " << w.lastError().toStdString();
        // The module reads 0.5 high, so a calibration that had run in spite of the refusal would
        // have left a nonzero offset here.
        EXPECT_EQ(*w.modules[0]->ReadRegister(reg::kOffset, w.sched.now()), 0);
    }
}

}  // namespace
}  // namespace tqm::testing
