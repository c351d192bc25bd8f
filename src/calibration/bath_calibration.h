#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/decision_rule.h"
#include "calibration/uncertainty.h"

namespace tqm {

// One step of a bath's calibration: a request to make, or nothing to do until `untilMs`.
struct BathStep {
    enum class Kind { Request, Wait };
    Kind kind = Kind::Request;
    std::uint8_t station = 0;
    Request request;
    std::uint32_t timeoutMs = 0;
    std::uint64_t untilMs = 0;
};

// How one module of the bath ended: its calibration, the uncertainty of its as-left result and
// the verdict of the decision rule on it (Fail whenever the calibration itself failed).
struct BathModuleResult {
    std::uint8_t station = 0;
    const Calibration* calibration = nullptr;
    // The calibration's end: the rule fails an as-left only where the calibration failed it too.
    OperationEnd end;
    std::optional<UncertaintyBudget> uncertainty;  // once as-left is known
    CalibrationVerdict verdict = CalibrationVerdict::Fail;
};

// The calibration of every module in one bath on one line: each module has its own
// `Calibration` (stable windows, as-found, offset, as-left, record), and their requests take
// turns on the line, so while one module waits for its next update the others are read. One
// module's failure ends only its own calibration; Stop ends all of them at their next step.
//
// As steps, like the bus survey: Next gives the request to make or the time to wait until,
// Take the request's outcome. The engine has no clock: the driver says what time it is (in
// milliseconds of its own line clock) at each call, and the window and the command line drive
// it alike.
class BathCalibration {
  public:
    // One set of settings per module (its `station` set); `uncertainty` is the bath's and the
    // reference's, shared by all.
    BathCalibration(std::vector<CalibrationSettings> modules, RecordSink& sink,
                    UncertaintyInputs uncertainty,
                    const std::function<QDateTime()>& wallClock = &QDateTime::currentDateTime);
    ~BathCalibration();
    BathCalibration(const BathCalibration&) = delete;
    BathCalibration& operator=(const BathCalibration&) = delete;

    std::optional<BathStep> Next(std::uint64_t nowMs);
    void Take(const Outcome& outcome, std::uint64_t nowMs);
    void Stop();
    bool finished() const;

    std::size_t size() const { return modules_.size(); }
    const Calibration& calibration(std::size_t i) const;
    // To follow its events (connect before the first Next).
    Calibration& calibration(std::size_t i);
    // The module's result as it stands; final once its calibration has finished.
    BathModuleResult result(std::size_t i) const;
    const UncertaintyInputs& uncertaintyInputs() const { return uncertainty_; }

  private:
    struct Module;
    void Advance(std::uint64_t nowMs);
    // Whether a's request goes on the line before b's (both have one).
    static bool Before(const Module& a, const Module& b);

    std::vector<std::unique_ptr<Module>> modules_;
    UncertaintyInputs uncertainty_;
    std::uint64_t submissions_ = 0;
    std::optional<std::size_t> current_;
    bool stopped_ = false;
    bool started_ = false;
};

// The as-left uncertainty and verdict of a finished (or running) calibration.
BathModuleResult Judge(const Calibration& c, const UncertaintyInputs& in);

}  // namespace tqm
