#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "calibration/calibration_line.h"
#include "calibration/calibration_settings.h"
#include "calibration/stable_window.h"
#include "exchange/operation_end.h"
#include "records/operation_record.h"
#include "serial/event.h"

namespace tqm {

// Where a calibration is.
enum class CalibrationPhase {
    Identify,  // reading the module's settings and identity
    AsFound,   // reading the temperature until it is stable
    Writing,   // writing the offset
    Waiting,   // until the module has updated its reading with the new offset
    AsLeft,    // reading the temperature until it is stable again
    Verify,    // reading the settings back
    Done,
};

// Why a calibration did not pass; None when it did.
enum class CalibrationFailure {
    None,
    Stopped,           // the user stopped it
    NoAnswer,          // a request failed (`detail` says how)
    SensorError,       // the temperature register read the sensor's error value
    NeverStable,       // no stable window within the readings allowed
    OffsetOutOfRange,  // the offset needed is one the module cannot hold
    WriteRefused,      // the offset's write was refused or echoed another value
    OffsetNotKept,     // the offset read back is not the one written
    OutOfTolerance,    // as-left is further from the reference than the tolerance
};

// The module's value registers as read (raw register values by address).
using ModuleSnapshot = std::map<std::uint16_t, std::uint16_t>;

struct CalibrationResult {
    // Passed, failed, the port lost (a request that met a failed port) or stopped; its words are
    // FailureText's.
    OperationEnd end;
    CalibrationFailure failure = CalibrationFailure::None;
    CalibrationPhase failedIn = CalibrationPhase::Identify;
    QString detail;  // what a failed request met ("no reply"), or empty
    QDateTime started;
    QDateTime ended;
    std::optional<double> asFoundC;
    std::optional<double> asLeftC;
    // Tenths; the offset needed is known once as-found is.
    std::optional<int> offsetBefore;
    std::optional<int> offsetNeeded;
    bool offsetWritten = false;
    std::vector<int> asFoundReadings;  // every reading of the phase, in tenths
    std::vector<int> asLeftReadings;
    ModuleSnapshot before;
    ModuleSnapshot after;
};

// The failure in English, for the command line and the record ("" when it passed).
QString FailureText(const CalibrationResult& r, const CalibrationSettings& s);
// The module's settings as the calibration left them: read back, or, when it did not get that
// far, those read first with the offset written (if it was).
ModuleSnapshot SettingsLeft(const CalibrationResult& r);
// The module's id read at the start; none when it was not.
ModuleId SnapshotModuleId(const ModuleSnapshot& snapshot);

// One calibration of one module against a reference thermometer, driven by callbacks of its
// line: the module's settings, the temperature read once per update until stable (as-found is
// the mean of the stable window), the offset that brings the reading onto the reference
// written, one update waited for, the temperature read until stable again (as-left), the
// settings read back. It passes when as-left is within the tolerance of the reference. However
// it ends, it leaves one OperationRecord (kind Calibration) in the sink.
class Calibration {
  public:
    Calibration(CalibrationLine& line, RecordSink& sink, CalibrationSettings settings,
                std::function<QDateTime()> wallClock = &QDateTime::currentDateTime);
    Calibration(const Calibration&) = delete;
    Calibration& operator=(const Calibration&) = delete;

    void Start();
    // Ends at the next answer or wait (the offset, if written, stays written).
    void Stop() { stopAsked_ = true; }
    bool running() const { return running_; }
    bool finished() const { return finished_; }
    CalibrationPhase phase() const { return phase_; }
    const CalibrationResult& result() const { return result_; }
    const CalibrationSettings& settings() const { return settings_; }
    const OperationRecord& record() const { return record_; }
    // Why the sink could not keep the record; empty when it did.
    const QString& recordLost() const { return recordLost_; }
    // 0 ... 100.
    int progress() const;
    // The certificate's validity, for the certificate the record keeps (set before Start).
    void setCertificateIntervalDays(int days) { intervalDays_ = days; }
    // Milliseconds between two reads of the temperature: the module's update time.
    std::uint32_t readIntervalMs() const { return intervalMs_; }

    Event<CalibrationPhase> PhaseChanged;
    // Every temperature read, in degrees, with its phase.
    Event<double, CalibrationPhase> Reading;
    Event<const CalibrationResult&> Finished;

  private:
    void Enter(CalibrationPhase p);
    void ReadSettings(ModuleSnapshot& into, std::size_t block, std::function<void()> then);
    void ReadTemperature();
    void OnTemperature(const Outcome& o);
    void Settled();
    void WriteOffset();
    void Verify();
    // True (and the calibration over) when Stop was asked.
    bool StopIfAsked();
    void Fail(CalibrationFailure why, const QString& detail = QString());
    // A request that failed: the port lost when the port failed.
    void Fail(CalibrationFailure why, const Outcome& o);
    void Fail(CalibrationFailure why, const QString& detail, bool portLost);
    void Finish();
    OperationRecord MakeRecord() const;

    CalibrationLine& line_;
    RecordSink& sink_;
    CalibrationSettings settings_;
    std::function<QDateTime()> wallClock_;
    CalibrationPhase phase_ = CalibrationPhase::Identify;
    CalibrationResult result_;
    OperationRecord record_;
    QString recordLost_;
    int intervalDays_ = kDefaultCalibrationIntervalDays;
    StableWindow window_;
    int readingsInPhase_ = 0;
    std::uint32_t intervalMs_ = 1000;
    bool running_ = false;
    bool finished_ = false;
    bool stopAsked_ = false;
};

}  // namespace tqm
