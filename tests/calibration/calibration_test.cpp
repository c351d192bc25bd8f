/*
 * Runs whole calibrations in virtual time and checks the result, the offset register in the
 * simulated module and the one record each run leaves. CalibrationWorld opens the link, lets a
 * hook connect to the calibration's signals, then starts it and runs it to its end. The phases
 * seen here go from Identify through AsFound, the offset write with Verify and Waiting, to AsLeft.
 * The failure table breaks a run at a chosen phase through the hook, and a last test exercises the
 * window that decides when readings have settled.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "calibration_world.h"
#include "module/registers.h"

namespace tqm::testing {
namespace {

// Looks a measurement up by its name in the record. A missing name is reported as a failure
// without ending the test, so the remaining checks still run, against 0.
double Measured(const OperationRecord& r, const QString& what) {
    for (const QJsonValue& m : r.measurements) {
        if (m[QStringLiteral("what")].toString() == what)
            return m[QStringLiteral("value")].toDouble();
    }
    ADD_FAILURE() << "no measurement " << what.toStdString();
    return 0;
}

// The reference is in degrees while the module's readings and offsets are in tenths. The port is
// not set here because CalibrationWorld::calibrate fills it in.
CalibrationSettings Reference(double c) {
    CalibrationSettings s;
    s.referenceC = c;
    s.instrumentId = QStringLiteral("PT100-0042");
    s.uncertaintyC = 0.05;
    s.operatorName = QStringLiteral("Li Wei");
    s.stationName = QStringLiteral("bench 3");
    return s;
}

TEST(Calibration, BringsAModuleThatReadsHighOntoTheReference) {
    CalibrationWorld w;
    Ambient air;
    air.tenths = 250;
    air.sensorErrorTenths = 13;  // reads 1.3 degrees high
    air.noiseTenths = 1;
    air.driftTenthsPerMinute = 0.5;
    ModuleModel& m = w.bench(air, 20);  // with an offset of +2.0 already in it

    const CalibrationResult& r = w.calibrate(Reference(25.0));

    ASSERT_TRUE(r.end.passed()) << FailureText(r, w.calibration->settings()).toStdString();
    // 25.0 of air, 1.3 of sensor error and the 2.0 offset already set add up to 28.3. The margin
    // covers the noise and the slow drift.
    EXPECT_NEAR(*r.asFoundC, 28.3, 0.15);
    EXPECT_EQ(*r.offsetBefore, 20);
    // The new offset is the old one plus the correction, not the correction alone. Finding 28.3
    // gives 20 + (25.0 - 28.3) * 10 = 20 - 33 = -13, which cancels the sensor error of 1.3.
    EXPECT_EQ(*r.offsetNeeded, 20 + static_cast<int>(std::lround((25.0 - *r.asFoundC) * 10)));
    EXPECT_EQ(static_cast<std::int16_t>(*m.ReadRegister(reg::kOffset, w.sched.now())),
              *r.offsetNeeded);
    EXPECT_NEAR(*r.asLeftC, 25.0, 0.2);
    // Each phase read until its last ten readings agreed within 0.2 degrees.
    ASSERT_GE(r.asFoundReadings.size(), 10U);
    ASSERT_GE(r.asLeftReadings.size(), 10U);
    // With the old offset still in force a reading would be near 283, far outside this margin of 3
    // tenths.
    for (int t : r.asLeftReadings)
        EXPECT_NEAR(t, 250, 3) << "an as-left reading from before the new offset was in force";
    EXPECT_EQ(r.started, QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()));
    // Readings are at least one second apart, so n of them over both phases span at least n - 1
    // seconds.
    EXPECT_GE(r.started.msecsTo(r.ended),
              static_cast<qint64>(r.asFoundReadings.size() + r.asLeftReadings.size() - 1) * 1000);

    ASSERT_EQ(w.sink.records.size(), 1U);
    const OperationRecord& rec = w.sink.records[0];
    EXPECT_EQ(rec.kind, OperationKind::Calibration);
    EXPECT_TRUE(rec.passed);
    EXPECT_TRUE(rec.reason.isEmpty());
    EXPECT_FALSE(rec.id.isEmpty());
    EXPECT_EQ(rec.moduleId, m.ReadRegister(reg::kRandomId, w.sched.now()));
    EXPECT_EQ(rec.port, QStringLiteral("COM1"));
    EXPECT_EQ(rec.operatorName, QStringLiteral("Li Wei"));
    EXPECT_EQ(rec.station, QStringLiteral("bench 3"));
    // Numbers as numbers, in the units of the register map, as every record holds them.
    EXPECT_EQ(rec.identity[QStringLiteral("baud-rate")], QJsonValue(9600));
    // The record holds degrees, not tenths: 20 in the register becomes 2, and -13 becomes -1.3.
    EXPECT_EQ(rec.settingsBefore[QStringLiteral("offset")], QJsonValue(2));
    EXPECT_EQ(rec.settingsAfter[QStringLiteral("offset")], QJsonValue(*r.offsetNeeded / 10.0));
    EXPECT_DOUBLE_EQ(Measured(rec, QStringLiteral("reference")), 25.0);
    EXPECT_DOUBLE_EQ(Measured(rec, QStringLiteral("as-found")), *r.asFoundC);
    EXPECT_DOUBLE_EQ(Measured(rec, QStringLiteral("as-left")), *r.asLeftC);
    EXPECT_DOUBLE_EQ(Measured(rec, QStringLiteral("difference")), *r.asLeftC - 25.0);
}

TEST(Calibration, AsLeftIsReadOnlyAfterTheModulesNextUpdate) {
    CalibrationWorld w;
    Ambient air;
    air.sensorErrorTenths = -8;
    ModuleConfig c;
    c.ambient = air;
    // An update time of 3 seconds sets both the pace of the readings and the shortest wait after
    // the write. A reading taken sooner could still show the value from before the new offset.
    c.updateTimeS = 3;
    w.module(1, c);
    std::uint64_t writtenAt = 0;
    std::uint64_t firstAsLeftAt = 0;
    const CalibrationResult& r = w.calibrate(Reference(25.0), [&](Calibration& cal) {
        cal.PhaseChanged.connect([&](CalibrationPhase p) {
            // The start of Waiting stands for the moment of the write, since the new offset has
            // been written by then.
            if (p == CalibrationPhase::Waiting)
                writtenAt = w.sched.now();
        });
        cal.Reading.connect([&](double, CalibrationPhase p) {
            // Zero means not seen yet, so only the first as-left reading sets the time.
            if (p == CalibrationPhase::AsLeft && firstAsLeftAt == 0)
                firstAsLeftAt = w.sched.now();
        });
    });
    ASSERT_TRUE(r.end.passed());
    EXPECT_EQ(w.calibration->readIntervalMs(), 3000U);
    EXPECT_GE(firstAsLeftAt - writtenAt, 3000U);
    EXPECT_EQ(*r.offsetNeeded, 8);
}

// A calibration that cannot end well ends with its reason, writes no offset it should not, and
// leaves one record that says why.
struct FailureCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    Ambient air;
    // In tenths, set in the module before the run. It is also what the register must still hold
    // when nothing was written.
    std::int16_t offset;
    // Applied before the calibration starts, so even the first read of the settings gets no reply.
    bool silent;
    // Called at each reading with the module, the calibration and the phase.
    std::function<void(ModuleModel&, Calibration&, CalibrationPhase, int)> meanwhile;
    CalibrationFailure failure;
    CalibrationPhase failedIn;
    // Says that the calibration wrote the offset, not that the module kept it: OffsetNotKept
    // expects true here although the register reads back as 0.
    bool offsetWritten;
    // A fragment of the record's reason, decoded as UTF-8 because some of them contain a degree
    // sign.
    const char* reasonHas;
};

Ambient Air(std::int16_t error, std::uint16_t noise = 0, double drift = 0) {
    Ambient a;
    a.sensorErrorTenths = error;
    a.noiseTenths = noise;
    a.driftTenthsPerMinute = drift;
    return a;
}

class CalibrationFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CalibrationFails, WithItsReasonAndOneRecord) {
    const FailureCase& f = GetParam();
    CalibrationWorld w;
    ModuleModel& m = w.bench(f.air, f.offset);
    m.Faults().silent = f.silent;
    // Counts over all phases, so a step that has to hit as-left looks at the phase instead of the
    // count.
    int readings = 0;
    const CalibrationResult& r = w.calibrate(Reference(25.0), [&](Calibration& cal) {
        cal.Reading.connect([&](double, CalibrationPhase p) {
            ++readings;
            if (f.meanwhile)
                f.meanwhile(m, cal, p, readings);
        });
    });
    EXPECT_FALSE(r.end.passed());
    EXPECT_EQ(r.failure, f.failure);
    EXPECT_EQ(r.failedIn, f.failedIn);
    EXPECT_EQ(r.offsetWritten, f.offsetWritten);
    const auto offsetNow = static_cast<std::int16_t>(*m.ReadRegister(reg::kOffset, w.sched.now()));
    // When an offset was written, its value depends on the readings, so the register is compared
    // only for runs that must leave it alone.
    if (!f.offsetWritten) {
        EXPECT_EQ(offsetNow, f.offset);
    }
    // A run that fails or is stopped still leaves exactly one record.
    ASSERT_EQ(w.sink.records.size(), 1U);
    const OperationRecord& rec = w.sink.records[0];
    EXPECT_EQ(rec.kind, OperationKind::Calibration);
    EXPECT_FALSE(rec.passed);
    EXPECT_TRUE(rec.reason.contains(QString::fromUtf8(f.reasonHas))) << rec.reason.toStdString();
    EXPECT_FALSE(w.calibration->running());
}

// Some rows turn on their numbers. With an error of -13.0 and an offset of +10.0 the module reads
// 22.0: the correction is only 3.0, but the total of 13.0 is over 12.7. Noise of 3 tenths either
// way can spread a window by 6, where 2 is allowed. Drift of 20 tenths a minute is one tenth every
// 3 seconds, so ten readings over at least 9 seconds move by about 3.
const FailureCase kFailures[] = {
    {"OffsetTheModuleCannotHold", Air(-140), 0, false, nullptr,
     CalibrationFailure::OffsetOutOfRange, CalibrationPhase::AsFound, false,
     "the offset needed, 14.0 °C, is one the module cannot hold (-12.8 ... 12.7 °C)"},
    {"OffsetPastTheTopWithOneAlreadySet", Air(-130), 100, false, nullptr,
     CalibrationFailure::OffsetOutOfRange, CalibrationPhase::AsFound, false, "13.0 °C"},
    {"NoiseBeyondTheBound", Air(5, 3), 0, false, nullptr, CalibrationFailure::NeverStable,
     CalibrationPhase::AsFound, false, "no 10 readings in a row within 0.2 °C after 120 readings"},
    {"DriftTooFast", Air(5, 0, 20), 0, false, nullptr, CalibrationFailure::NeverStable,
     CalibrationPhase::AsFound, false, "as-found: no 10 readings"},
    {"SensorErrorWhileAsFound", Air(5), 0, false,
     [](ModuleModel& m, Calibration&, CalibrationPhase, int n) {
         // Ten readings are needed to settle, so the fourth is certain to fall within as-found.
         if (n == 4)
             m.Faults().sensorError = true;
     },
     CalibrationFailure::SensorError, CalibrationPhase::AsFound, false,
     "sensor error during as-found: the temperature reads -2048"},
    {"SensorErrorWhileAsLeft", Air(5), 0, false,
     [](ModuleModel& m, Calibration&, CalibrationPhase p, int) {
         // By as-left the offset is already in the module, so this row expects it as written even
         // though the run fails.
         if (p == CalibrationPhase::AsLeft)
             m.Faults().sensorError = true;
     },
     CalibrationFailure::SensorError, CalibrationPhase::AsLeft, true, "during as-left"},
    {"StoppedWhileAsFound", Air(5), 0, false,
     [](ModuleModel&, Calibration& c, CalibrationPhase, int n) {
         // Stops from inside the reading signal, before the window is full and so before an offset
         // can be worked out.
         if (n == 3)
             c.Stop();
     },
     CalibrationFailure::Stopped, CalibrationPhase::AsFound, false, "stopped during as-found"},
    {"StoppedWhileAsLeft", Air(5), 0, false,
     [](ModuleModel&, Calibration& c, CalibrationPhase p, int) {
         if (p == CalibrationPhase::AsLeft)
             c.Stop();
     },
     CalibrationFailure::Stopped, CalibrationPhase::AsLeft, true,
     "stopped during as-left (the new offset is written)"},
    {"ModuleSilent", Air(5), 0, true, nullptr, CalibrationFailure::NoAnswer,
     CalibrationPhase::Identify, false, "reading the module's settings failed: no reply"},
    {"OffsetNotKept", Air(5), 0, false,
     [](ModuleModel& m, Calibration&, CalibrationPhase, int n) {
         // Set at the first reading, well before the write. The later write of -5 is lost, and the
         // read-back finds 0.
         if (n == 1)
             m.Faults().forgetWrites = {reg::kOffset};
     },
     CalibrationFailure::OffsetNotKept, CalibrationPhase::Verify, true,
     "the offset reads back as 0 °C, not the -0.5 °C written"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CalibrationFails, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Calibration, FailsWhenAsLeftIsOutsideTheTolerance) {
    CalibrationWorld w;
    // The air warms by 0.1 degree every 10 seconds: each window is stable, but as-left has
    // moved on from the reference by the time it is read.
    w.bench(Air(5, 0, 6));
    CalibrationSettings s = Reference(25.0);
    // Tighter than the distance the air moves between the two windows, so the run reaches as-left
    // and fails only on the final comparison.
    s.toleranceC = 0.1;
    const CalibrationResult& r = w.calibrate(s);
    EXPECT_FALSE(r.end.passed());
    EXPECT_EQ(r.failure, CalibrationFailure::OutOfTolerance);
    // The tolerance is judged after as-left, when the offset is already in the module. A failure
    // here does not take it back.
    EXPECT_TRUE(r.offsetWritten);
    ASSERT_EQ(w.sink.records.size(), 1U);
    EXPECT_TRUE(
        w.sink.records[0].reason.contains(QString::fromUtf8("more than the tolerance 0.10 °C")))
        << w.sink.records[0].reason.toStdString();
}

TEST(StableWindow, SettlesOnlyOnAFullWindowWithinTheSpread) {
    // Three readings, at most 2 tenths apart. The fourth Add pushes out the oldest reading, 250,
    // which is what brings the spread down from 3 to 2.
    StableWindow win(3, 2);
    win.Add(250);
    win.Add(252);
    EXPECT_FALSE(win.Stable());  // not full
    win.Add(253);
    EXPECT_FALSE(win.Stable());  // 250 ... 253
    win.Add(251);
    EXPECT_TRUE(win.Stable());  // 252, 253, 251
    // (252 + 253 + 251) / 3 = 252 tenths. The spread of exactly 2 shows that the bound itself
    // counts as stable.
    EXPECT_DOUBLE_EQ(win.MeanC(), 25.2);
    EXPECT_EQ(win.Spread(), 2);
}

}  // namespace
}  // namespace tqm::testing
