/*
 * Calibrates one module against a reference temperature: it reads the settings, waits for a stable
 * as-found mean, writes a corrected offset, measures again and reads the settings back. No call
 * blocks: a step hands the line one request or one wait, and its callback starts the next step.
 * Readings and offsets are kept in tenths of a degree, means and limits in degrees. The outcome
 * gathers in result_, and every ending, passed or not, goes through Finish, which makes the record
 * with its certificate and then tells the listeners.
 */
#include "calibration/calibration.h"

#include <QJsonObject>
#include <QUuid>
#include <cmath>
#include <utility>

#include "calibration/certificate.h"
#include "module/register_map.h"
#include "module/registers.h"
#include "module/value_text.h"

namespace tqm {

namespace {

// A run of consecutive registers read by one request: the answer's value i belongs to register
// start + i.
struct Block {
    std::uint16_t start;
    std::uint16_t count;
};
// Every value register but the temperature, in runs the module reads in one request each.
constexpr Block kSettingBlocks[] = {
    {reg::kAddress, 4}, {reg::kLedSwitch, 4}, {reg::kAutoSend, 4}, {reg::kRandomId, 1}};
// What tells one module's line apart: its identity in the record.
constexpr std::uint16_t kIdentity[] = {reg::kAddress, reg::kBaud, reg::kParity, reg::kStopBits,
                                       reg::kSensorType};
// After the write, the module's next update and a little for the request that reads it.
constexpr std::uint32_t kUpdateMarginMs = 200;

QString PhaseName(CalibrationPhase p) {
    switch (p) {
        case CalibrationPhase::Identify:
            return QStringLiteral("reading the module's settings");
        case CalibrationPhase::AsFound:
            return QStringLiteral("as-found");
        case CalibrationPhase::Writing:
            return QStringLiteral("writing the offset");
        case CalibrationPhase::Waiting:
            return QStringLiteral("waiting for the module's update");
        case CalibrationPhase::AsLeft:
            return QStringLiteral("as-left");
        case CalibrationPhase::Verify:
            return QStringLiteral("reading the settings back");
        case CalibrationPhase::Done:
            break;
    }
    return QStringLiteral("done");
}

QString Degrees(double c) {
    return QString::number(c, 'f', 2) + QStringLiteral(" °C");
}

// Keyed by register name and holding only the registers that were read, so a calibration that
// failed early gives a shorter object.
QJsonObject SnapshotJson(const ModuleSnapshot& s) {
    QJsonObject o;
    for (const auto& [address, raw] : s) {
        const RegisterInfo& r = RegisterAt(address);
        o.insert(QLatin1String(r.name), ValueJson(r, raw));
    }
    return o;
}

}  // namespace

ModuleSnapshot SettingsLeft(const CalibrationResult& r) {
    // Read back when it got that far; otherwise what is known to have changed.
    ModuleSnapshot after = r.after;
    // An empty read-back means the calibration ended before or at the first block of Verify.
    if (after.empty() && !r.before.empty()) {
        after = r.before;
        // The offset is stored as the register holds it, in two's complement: -3 tenths becomes
        // 65533.
        if (r.offsetWritten)
            after[reg::kOffset] =
                static_cast<std::uint16_t>(static_cast<std::int16_t>(*r.offsetNeeded));
    }
    return after;
}

ModuleId SnapshotModuleId(const ModuleSnapshot& snapshot) {
    const auto it = snapshot.find(reg::kRandomId);
    // No ID rather than 0 when the block that holds it was not read.
    if (it == snapshot.end())
        return std::nullopt;
    return it->second;
}

// Works from failure, failedIn, detail and the offset fields of the result, so these have to be
// set before the call. Offsets are in tenths and are divided by 10 for the text.
QString FailureText(const CalibrationResult& r, const CalibrationSettings& s) {
    const QString in = PhaseName(r.failedIn);
    switch (r.failure) {
        case CalibrationFailure::None:
            return QString();
        case CalibrationFailure::Stopped:
            return QStringLiteral("stopped during %1%2")
                .arg(in,
                     r.offsetWritten ? QStringLiteral(" (the new offset is written)") : QString());
        case CalibrationFailure::NoAnswer:
            return QStringLiteral("%1 failed: %2").arg(in, r.detail);
        case CalibrationFailure::SensorError:
            return QStringLiteral("sensor error during %1: the temperature reads %2")
                .arg(in)
                .arg(kSensorErrorValue);
        case CalibrationFailure::NeverStable:
            return QStringLiteral("%1: no %2 readings in a row within %3 °C after %4 readings")
                       .arg(in)
                       .arg(s.windowReadings)
                       .arg(s.stableSpreadC)
                       .arg(s.maxReadings) +
                   (s.nearC ? QStringLiteral(" (and within %1 °C of the reference)").arg(*s.nearC)
                            : QString());
        case CalibrationFailure::OffsetOutOfRange:
            return QStringLiteral(
                       "the offset needed, %1 °C, is one the module cannot hold (-12.8 ... 12.7 "
                       "°C): nothing was written")
                .arg(r.offsetNeeded.value_or(0) / 10.0, 0, 'f', 1);
        case CalibrationFailure::WriteRefused:
            return QStringLiteral("the module did not take the offset %1 °C: %2")
                .arg(r.offsetNeeded.value_or(0) / 10.0, 0, 'f', 1)
                .arg(r.detail);
        case CalibrationFailure::OffsetNotKept:
            return QStringLiteral("the offset reads back as %1, not the %2 °C written")
                .arg(r.detail)
                .arg(r.offsetNeeded.value_or(0) / 10.0, 0, 'f', 1);
        case CalibrationFailure::OutOfTolerance:
            return QStringLiteral(
                       "as-left %1 is %2 from the reference %3, more than the "
                       "tolerance %4")
                .arg(Degrees(r.asLeftC.value_or(0)),
                     Degrees(std::fabs(r.asLeftC.value_or(0) - s.referenceC)),
                     Degrees(s.referenceC), Degrees(s.toleranceC));
    }
    return QString();
}

// window_ is built from settings_, not from the parameter, which has been moved from by then;
// settings_ therefore has to be declared before window_ in the class. The spread is turned into
// whole tenths, so 0.2 °C becomes 2, and a window of 0 readings or fewer becomes 1.
Calibration::Calibration(CalibrationLine& line, RecordSink& sink, CalibrationSettings settings,
                         std::function<QDateTime()> wallClock)
    : line_(line),
      sink_(sink),
      settings_(std::move(settings)),
      wallClock_(std::move(wallClock)),
      window_(static_cast<std::size_t>(std::max(settings_.windowReadings, 1)),
              static_cast<int>(std::lround(settings_.stableSpreadC * 10))) {}

int Calibration::progress() const {
    // Moves the bar with the readings in the window: as-found with 2 of 4 readings gives 5 + 40 *
    // 2 / 4 = 25. It falls back when the window is cleared, and the divisor is kept at 1 or more.
    const auto filled = [this](int from, int span) {
        return from +
               span * static_cast<int>(window_.Count()) / std::max(settings_.windowReadings, 1);
    };
    switch (phase_) {
        case CalibrationPhase::Identify:
            return 0;
        case CalibrationPhase::AsFound:
            return filled(5, 40);
        case CalibrationPhase::Writing:
            return 50;
        case CalibrationPhase::Waiting:
            return 55;
        case CalibrationPhase::AsLeft:
            return filled(55, 40);
        case CalibrationPhase::Verify:
            return 95;
        case CalibrationPhase::Done:
            break;
    }
    return 100;
}

// Runs once: a second call, during the calibration or after it, does nothing.
void Calibration::Start() {
    if (running_ || finished_)
        return;
    running_ = true;
    result_.started = wallClock_();
    // Made at the start and kept in record_ until MakeRecord copies it into the finished record.
    record_.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Enter(CalibrationPhase::Identify);
    ReadSettings(result_.before, 0, [this] {
        const auto update = result_.before.find(reg::kUpdateTime);
        // The register counts seconds, and 0 is taken as 1 so that readings never follow each
        // other without a wait: 5 gives 5000 ms.
        intervalMs_ = 1000U * std::max<std::uint32_t>(1, update->second);
        // The register is signed: a raw 65533 is an offset of -3 tenths, and without the cast the
        // correction would start from 6553.3 °C.
        result_.offsetBefore = static_cast<std::int16_t>(result_.before.at(reg::kOffset));
        Enter(CalibrationPhase::AsFound);
        ReadTemperature();
    });
}

// Clearing the window keeps readings taken before the offset changed out of the as-left mean, and
// the reading count starts again so that each phase has the full maxReadings. The event comes
// last, when the new state is in place.
void Calibration::Enter(CalibrationPhase p) {
    phase_ = p;
    window_.Clear();
    readingsInPhase_ = 0;
    PhaseChanged.raise(p);
}

// True means that the calibration has already ended through Fail and Finish. The caller has to
// return at once, or it would put another request on the line after the record was made.
bool Calibration::StopIfAsked() {
    if (!stopAsked_)
        return false;
    Fail(CalibrationFailure::Stopped);
    return true;
}

// Reads the blocks one after another, each submitted from the answer to the one before, and calls
// then after the last. There is never more than one request out, which BathCalibration relies on:
// it has a single slot per module. into has to outlive the callbacks, as the snapshots in result_
// do.
void Calibration::ReadSettings(ModuleSnapshot& into, std::size_t block,
                               std::function<void()> then) {
    if (StopIfAsked())
        return;
    if (block == std::size(kSettingBlocks)) {
        then();
        return;
    }
    const Block b = kSettingBlocks[block];
    line_.Submit(ReadRequest(settings_.station, b.start, b.count), settings_.timeoutMs,
                 [this, &into, block, b, then = std::move(then)](const Outcome& o) mutable {
                     // Only a cancelled request is put down to the stop. A read that failed by
                     // itself keeps its own reason, and after a good one the values are stored
                     // before the next call notices the stop.
                     if (o.kind == Outcome::Kind::Cancelled && StopIfAsked())
                         return;
                     // An answer of another length is refused, as the loop below takes exactly
                     // b.count values from it.
                     if (!o.ok() || o.values.size() != b.count) {
                         Fail(CalibrationFailure::NoAnswer, o);
                         return;
                     }
                     for (std::uint16_t i = 0; i < b.count; ++i)
                         into[static_cast<std::uint16_t>(b.start + i)] = o.values[i];
                     ReadSettings(into, block + 1, std::move(then));
                 });
}

void Calibration::ReadTemperature() {
    if (StopIfAsked())
        return;
    line_.Submit(ReadRequest(settings_.station, reg::kTemperature, 1), settings_.timeoutMs,
                 [this](const Outcome& o) { OnTemperature(o); });
}

void Calibration::OnTemperature(const Outcome& o) {
    // Unlike in ReadSettings, a stop comes before any outcome here: even a good reading that
    // arrives after it is dropped.
    if (StopIfAsked())
        return;
    if (!o.ok() || o.values.empty()) {
        Fail(CalibrationFailure::NoAnswer, o);
        return;
    }
    // Signed first, so that readings below zero come out right: a raw 65481 is -55, or -5.5 °C.
    // The error value is compared in the same form and never enters the window.
    const int tenths = static_cast<std::int16_t>(o.value);
    if (tenths == kSensorErrorValue) {
        Fail(CalibrationFailure::SensorError);
        return;
    }
    ++readingsInPhase_;
    window_.Add(tenths);
    (phase_ == CalibrationPhase::AsFound ? result_.asFoundReadings : result_.asLeftReadings)
        .push_back(tenths);
    Reading.raise(tenths / 10.0, phase_);
    // With nearC set, a steady temperature is not enough: the mean must also lie within that
    // distance of the reference, so a bath resting at the wrong temperature does not settle the
    // phase.
    const bool near =
        !settings_.nearC || std::fabs(window_.MeanC() - settings_.referenceC) <= *settings_.nearC;
    if (window_.Stable() && near) {
        Settled();
        return;
    }
    // Tested after the window, so the last reading allowed can still settle the phase.
    if (readingsInPhase_ >= settings_.maxReadings) {
        Fail(CalibrationFailure::NeverStable);
        return;
    }
    // The wait starts at the answer, so two readings are at least one update apart and the window
    // does not fill with copies of one measurement.
    line_.After(intervalMs_, [this] { ReadTemperature(); });
}

void Calibration::Settled() {
    if (phase_ == CalibrationPhase::AsFound) {
        result_.asFoundC = window_.MeanC();
        // The readings already contain the present offset, so the correction is added to it. With
        // the reference at 25.00, as-found 24.62 and an offset of 3, the shift is 3.8 rounded to 4
        // and the offset needed is 7, or 0.7 °C.
        const long shift = std::lround((settings_.referenceC - *result_.asFoundC) * 10);
        result_.offsetNeeded = static_cast<int>(*result_.offsetBefore + shift);
        if (settings_.verifyOnly) {
            // Checked only: the module is left as found.
            result_.offsetNeeded = result_.offsetBefore;
            // As-found stands for as-left too, and the offset needed is the one already there, so
            // Verify makes its usual checks and passes only if the offset is unchanged and the
            // mean within tolerance.
            result_.asLeftC = result_.asFoundC;
            // Copied before Verify, whose Enter clears the window.
            result_.asLeftReadings.assign(window_.Readings().begin(), window_.Readings().end());
            Verify();
            return;
        }
        // Checked before the cast in WriteOffset, which would turn a value too large for the
        // register into another one.
        if (*result_.offsetNeeded < kMinOffset || *result_.offsetNeeded > kMaxOffset) {
            Fail(CalibrationFailure::OffsetOutOfRange);
            return;
        }
        WriteOffset();
        return;
    }
    result_.asLeftC = window_.MeanC();
    Verify();
}

// The only place that changes the module. Settled has checked the range before it calls this.
void Calibration::WriteOffset() {
    Enter(CalibrationPhase::Writing);
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(*result_.offsetNeeded));
    line_.Submit(WriteRequest(settings_.station, reg::kOffset, value), settings_.timeoutMs,
                 [this, value](const Outcome& o) {
                     // Stopped before the write went out: nothing was written.
                     if (o.kind == Outcome::Kind::Cancelled && StopIfAsked())
                         return;
                     if (!o.ok()) {
                         Fail(CalibrationFailure::WriteRefused, o);
                         return;
                     }
                     // A good answer repeats the value written. Another value counts as a refusal,
                     // and offsetWritten stays false.
                     if (o.value != value) {
                         Fail(CalibrationFailure::WriteRefused,
                              QStringLiteral("echoed another value"));
                         return;
                     }
                     // Set before the stop is looked at, so that a stop at this point still
                     // reports the new offset as written and SettingsLeft includes it.
                     result_.offsetWritten = true;
                     if (StopIfAsked())
                         return;
                     Enter(CalibrationPhase::Waiting);
                     // A reading taken sooner could still show a temperature worked out with the
                     // old offset. At an update time of 5 s the wait is 5200 ms.
                     line_.After(intervalMs_ + kUpdateMarginMs, [this] {
                         if (StopIfAsked())
                             return;
                         Enter(CalibrationPhase::AsLeft);
                         ReadTemperature();
                     });
                 });
}

// Both endings of Settled meet here, so asLeftC and offsetNeeded have to be set before the call.
void Calibration::Verify() {
    Enter(CalibrationPhase::Verify);
    ReadSettings(result_.after, 0, [this] {
        const int kept = static_cast<std::int16_t>(result_.after.at(reg::kOffset));
        // Comes before the tolerance, so an offset that was not kept is reported as such even when
        // as-left is also out.
        if (kept != *result_.offsetNeeded) {
            Fail(CalibrationFailure::OffsetNotKept,
                 FormatValueWithUnit(RegisterAt(reg::kOffset), result_.after.at(reg::kOffset)));
            return;
        }
        // The small addition lets a difference right at the limit pass: 25.3 - 25.0 comes out in
        // floating point slightly above 0.3.
        if (std::fabs(*result_.asLeftC - settings_.referenceC) > settings_.toleranceC + 1e-9) {
            Fail(CalibrationFailure::OutOfTolerance);
            return;
        }
        result_.end = OperationEnd::Pass();
        Finish();
    });
}

void Calibration::Fail(CalibrationFailure why, const QString& detail) {
    Fail(why, detail, false);
}

// For failures that come with an outcome: it supplies the detail and tells whether the port itself
// failed, which ends the operation as lost instead of failed.
void Calibration::Fail(CalibrationFailure why, const Outcome& o) {
    Fail(why, o.Why(), PortFailed(o));
}

void Calibration::Fail(CalibrationFailure why, const QString& detail, bool portLost) {
    result_.failure = why;
    // Has to be taken here, as Finish sets the phase to Done, and FailureText below names the
    // phase from it.
    result_.failedIn = phase_;
    result_.detail = detail;
    const QString text = FailureText(result_, settings_);
    if (why == CalibrationFailure::Stopped)
        result_.end = OperationEnd::Stop(text);
    else
        result_.end = portLost ? OperationEnd::Lost(text) : OperationEnd::Fail(text);
    Finish();
}

// The common end of a pass and a failure. result_.end has to be set already, since the record
// copies its verdict and reason.
void Calibration::Finish() {
    running_ = false;
    finished_ = true;
    result_.ended = wallClock_();
    // Set directly, not through Enter, so that PhaseChanged is raised only once the record has
    // been made and handed to the sink.
    phase_ = CalibrationPhase::Done;
    record_ = MakeRecord();
    // The record keeps its certificate, so that it can be made again from the record alone.
    record_.measurements.append(
        CertificateJson(MakeCertificate(settings_, result_, record_, intervalDays_)));
    // Stored before the events, so a listener to Finished can already ask whether the record was
    // lost.
    recordLost_ = sink_.Record(record_);
    PhaseChanged.raise(phase_);
    Finished.raise(result_);
}

// Works for an ending at any phase: what was never measured is left out, not written as zero. The
// new record replaces record_, so the ID given at the start is carried over.
OperationRecord Calibration::MakeRecord() const {
    OperationRecord r;
    r.id = record_.id;
    r.kind = OperationKind::Calibration;
    r.moduleId = SnapshotModuleId(result_.before);
    for (std::uint16_t address : kIdentity) {
        const auto it = result_.before.find(address);
        // A register missing from the first read is skipped, so an early failure gives a partial
        // identity.
        if (it != result_.before.end())
            r.identity.insert(QLatin1String(RegisterAt(address).name),
                              ValueJson(RegisterAt(address), it->second));
    }
    r.port = settings_.port;
    r.station = settings_.stationName;
    r.operatorName = settings_.operatorName;
    r.started = result_.started;
    r.ended = result_.ended;
    r.passed = result_.end.passed();
    r.reason = result_.end.why;
    r.settingsBefore = SnapshotJson(result_.before);
    r.settingsAfter = SnapshotJson(SettingsLeft(result_));
    const auto add = [&r](const QString& what, const QJsonValue& value) {
        r.measurements.append(QJsonObject{{QStringLiteral("what"), what},
                                          {QStringLiteral("value"), value},
                                          {QStringLiteral("unit"), QStringLiteral("°C")}});
    };
    add(QStringLiteral("reference"), settings_.referenceC);
    if (settings_.uncertaintyC)
        add(QStringLiteral("uncertainty"), *settings_.uncertaintyC);
    // Single readings come before their mean, in the order they were taken, and are turned from
    // tenths into degrees: 246 becomes 24.6. All of the phase are listed, including those before
    // the window settled.
    for (int t : result_.asFoundReadings)
        add(QStringLiteral("as-found reading"), t / 10.0);
    if (result_.asFoundC)
        add(QStringLiteral("as-found"), *result_.asFoundC);
    for (int t : result_.asLeftReadings)
        add(QStringLiteral("as-left reading"), t / 10.0);
    if (result_.asLeftC) {
        add(QStringLiteral("as-left"), *result_.asLeftC);
        // Signed, as-left minus reference: a module that reads too low gives a negative
        // difference.
        add(QStringLiteral("difference"), *result_.asLeftC - settings_.referenceC);
    }
    if (result_.offsetBefore)
        add(QStringLiteral("offset before"), *result_.offsetBefore / 10.0);
    // Present even when nothing was written: out of range it shows what would have been needed,
    // and in a check only it equals the offset before.
    if (result_.offsetNeeded)
        add(QStringLiteral("offset needed"), *result_.offsetNeeded / 10.0);
    return r;
}

}  // namespace tqm
