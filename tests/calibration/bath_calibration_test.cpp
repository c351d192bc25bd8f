#include <gtest/gtest.h>

#include <cmath>

#include "bath_world.h"
#include "calibration/laboratory_certificate.h"
#include "module/registers.h"
#include "records/module_id.h"

namespace tqm::testing {
namespace {

std::int16_t OffsetOf(BathWorld& w, std::size_t i) {
    return static_cast<std::int16_t>(*w.bench[i]->ReadRegister(reg::kOffset, w.sched.now()));
}

// The error of module i of a bath: -2.0 ... +2.0 degrees, each module its own.
std::int16_t ErrorOf(std::size_t i) {
    return static_cast<std::int16_t>((static_cast<int>(i * 7 % 41)) - 20);
}

// The line time of a bath of `count` modules, each with its own error, at `baud`.
std::uint64_t BathTime(BathWorld& w, std::size_t count) {
    std::vector<std::uint8_t> stations;
    for (std::size_t i = 0; i < count; ++i) {
        w.add(static_cast<std::uint8_t>(i + 1), ErrorOf(i));
        stations.push_back(static_cast<std::uint8_t>(i + 1));
    }
    return w.calibrate(stations, BathWorld::Reference(25.0));
}

// At 9600 baud the 29 requests of each of 32 modules (settings read, ten readings twice, the
// write, settings read back) nearly fill the line: bench/bench_bath measures 29.4 s there against
// 20.0 s for one module, the bath serving the paced reads first (at 19200, 24.5 s against 19.7 s).
class BathOfThirtyTwo : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(BathOfThirtyTwo, CalibratesInLittleMoreThanTheTimeOfOne) {
    BathWorld one;
    one.baud = GetParam();
    const std::uint64_t alone = BathTime(one, 1);
    ASSERT_TRUE(one.bath->calibration(0).result().end.passed());

    BathWorld w;
    w.baud = GetParam();
    const std::uint64_t took = BathTime(w, 32);
    EXPECT_LE(took * 2, alone * 3) << "32 modules took " << took << " ms, one " << alone << " ms";
    ASSERT_EQ(w.bath->size(), 32U);
    ASSERT_TRUE(w.bath->finished());
    EXPECT_EQ(w.sink.records.size(), 32U);
    for (std::size_t i = 0; i < 32; ++i) {
        const BathModuleResult m = w.bath->result(i);
        const CalibrationResult& r = m.calibration->result();
        ASSERT_TRUE(r.end.passed()) << "station " << int(m.station) << ": "
                                    << FailureText(r, m.calibration->settings()).toStdString();
        EXPECT_EQ(m.station, i + 1);
        // Noise of one tenth moves the mean of ten readings by less than a tenth.
        EXPECT_NEAR(*r.asFoundC, 25.0 + ErrorOf(i) / 10.0, 0.1) << "station " << i + 1;
        EXPECT_EQ(*r.offsetNeeded, std::lround((25.0 - *r.asFoundC) * 10));
        EXPECT_EQ(OffsetOf(w, i), *r.offsetNeeded) << "station " << i + 1;
        EXPECT_NEAR(*r.offsetNeeded, -ErrorOf(i), 1);
        EXPECT_NEAR(*r.asLeftC, 25.0, 0.2);
        ASSERT_TRUE(m.uncertainty);
        EXPECT_GT(m.uncertainty->expanded, 0.2 / std::sqrt(12.0) - 1e-12);
        EXPECT_EQ(m.verdict, Decide(*r.asLeftC - 25.0, m.uncertainty->expanded, 0.2));
        // Each module's record and certificate are its own, with its own figures.
        EXPECT_EQ(w.sink.records[i].id, m.calibration->record().id);
        EXPECT_EQ(w.sink.records[i].station, QStringLiteral("bath 1"));
        const Certificate c = MakeLaboratoryCertificate(m, Laboratory{}, RunConditions{});
        const auto value = [&c](const char* key) { return c.Find(QLatin1String(key))->value; };
        EXPECT_EQ(value("certificate"), m.calibration->record().id);
        EXPECT_EQ(value("station-address"), QString::number(i + 1));
        EXPECT_EQ(value("module-id"), ModuleIdText(m.calibration->record().moduleId));
        EXPECT_EQ(value("as-found"), QString::number(*r.asFoundC, 'f', 2));
        EXPECT_EQ(value("as-left"), QString::number(*r.asLeftC, 'f', 2));
        EXPECT_EQ(value("offset-after"), (*r.offsetNeeded >= 0 ? QStringLiteral("+") : QString()) +
                                             QString::number(*r.offsetNeeded / 10.0, 'f', 1));
        EXPECT_EQ(value("expanded-uncertainty"), QString::number(m.uncertainty->expanded, 'f', 3));
        EXPECT_EQ(value("result"), VerdictText(m.verdict));
    }
}

INSTANTIATE_TEST_SUITE_P(AtEachRate, BathOfThirtyTwo, ::testing::Values(9600, 19200));

TEST(Bath, AModuleThatFailsEndsOnlyItsOwnCalibration) {
    BathWorld w;
    w.add(1, 5);
    w.add(2, 0).Faults().silent = true;
    w.add(3, 0).Faults().sensorError = true;
    w.add(4, 0, 10);  // noise of a degree: never ten readings within 0.2
    w.add(5, 150);    // reads 15 degrees high: beyond any offset the module holds
    w.add(6, -8);
    CalibrationSettings s = BathWorld::Reference(25.0);
    s.maxReadings = 30;
    w.calibrate({1, 2, 3, 4, 5, 6}, s);

    ASSERT_TRUE(w.bath->finished());
    struct Expect {
        CalibrationFailure failure;
        const char* reason;
    };
    const Expect expected[] = {
        {CalibrationFailure::None, ""},
        {CalibrationFailure::NoAnswer, "reading the module's settings failed: no reply"},
        {CalibrationFailure::SensorError, "sensor error during as-found"},
        {CalibrationFailure::NeverStable, "as-found: no 10 readings in a row within 0.2"},
        {CalibrationFailure::OffsetOutOfRange, "the offset needed, -15.0 °C"},
        {CalibrationFailure::None, ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const BathModuleResult m = w.bath->result(i);
        const CalibrationResult& r = m.calibration->result();
        EXPECT_EQ(r.failure, expected[i].failure) << "station " << i + 1;
        const QString why = FailureText(r, m.calibration->settings());
        EXPECT_TRUE(why.isEmpty() ? *expected[i].reason == '\0'
                                  : why.startsWith(QString::fromUtf8(expected[i].reason)))
            << "station " << i + 1 << ": " << why.toStdString();
        EXPECT_EQ(m.end, r.end) << "station " << i + 1;
        EXPECT_EQ(r.end.why, why) << "station " << i + 1;
        EXPECT_EQ(r.end.passed(), expected[i].failure == CalibrationFailure::None);
        if (!r.end.passed()) {
            EXPECT_EQ(m.verdict, CalibrationVerdict::Fail);
        }
    }
    EXPECT_EQ(OffsetOf(w, 0), -5);
    EXPECT_EQ(OffsetOf(w, 5), 8);
    EXPECT_EQ(OffsetOf(w, 4), 0) << "nothing is written when the offset is out of range";
    EXPECT_EQ(w.sink.records.size(), 6U);
}

// A stop asked while the first module is in each phase ends every module at its next step.
class BathStop : public ::testing::TestWithParam<CalibrationPhase> {};

TEST_P(BathStop, EndsEveryModuleAtItsNextStep) {
    BathWorld w;
    w.add(1, 5);
    w.add(2, -3);
    w.add(3, 9);
    std::optional<std::size_t> requestsAtStop;
    std::uint64_t stopAt = 0;
    w.calibrate({1, 2, 3}, BathWorld::Reference(25.0), {}, [&] {
        if (!requestsAtStop && w.bath->calibration(0).phase() == GetParam()) {
            requestsAtStop = w.written();
            stopAt = w.sched.now();
        }
        return requestsAtStop.has_value();
    });
    ASSERT_TRUE(requestsAtStop) << "never saw the phase";
    ASSERT_TRUE(w.bath->finished());
    EXPECT_LE(w.written(), *requestsAtStop + 1) << "requests went on after the stop";
    EXPECT_LT(w.sched.now() - stopAt, 600U);
    for (std::size_t i = 0; i < 3; ++i) {
        const CalibrationResult& r = w.bath->calibration(i).result();
        EXPECT_EQ(r.failure, CalibrationFailure::Stopped) << "station " << i + 1;
        EXPECT_EQ(w.bath->result(i).verdict, CalibrationVerdict::Fail);
        // What the module holds is what the calibration says it wrote.
        EXPECT_EQ(OffsetOf(w, i) != 0, r.offsetWritten) << "station " << i + 1;
    }
    EXPECT_EQ(w.sink.records.size(), 3U);
}

INSTANTIATE_TEST_SUITE_P(EachPhase, BathStop,
                         ::testing::Values(CalibrationPhase::Identify, CalibrationPhase::AsFound,
                                           CalibrationPhase::Writing, CalibrationPhase::Waiting,
                                           CalibrationPhase::AsLeft, CalibrationPhase::Verify));

}  // namespace
}  // namespace tqm::testing
