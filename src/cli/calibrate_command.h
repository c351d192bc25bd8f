#pragma once

#include <QCommandLineParser>

#include "calibration/calibration_settings.h"
#include "calibration/laboratory.h"
#include "cli/commands.h"
#include "records/operation_record.h"

namespace tqm {

// Where a calibration leaves its record when the command keeps none.
struct NoRecords : RecordSink {
    QString Record(const OperationRecord&) override { return {}; }
};

// A calibration option's number, min ... max, when given (`into` untouched when not); false
// with the refusal reported (kExitUsage).
bool ReadNumberOption(CommandContext& c, const char* option, double min, double max,
                      std::optional<double>& into);

// tqm8lk-cli calibrate PORT --reference DEGREES [...]: the module's offset set against a
// reference thermometer, its certificate printed and saved as PDF and CSV.
void AddCalibrateOptions(QCommandLineParser& p);
int RunCalibrate(CommandContext& c);

// With several stations (--address 3,7,9) or --all: every module of one bath calibrated on the
// one line, one certificate per module (--pdf and --csv name folders), a summary table.
int RunBathCalibrate(CommandContext& c, const CalibrationSettings& settings, int intervalDays);
// The laboratory (the settings' [Calibration], the options winning) and the run's conditions
// from the options; false with the refusal reported.
bool ReadRunConditions(CommandContext& c, const CalibrationSettings& s, Laboratory& lab,
                       RunConditions& run);

}  // namespace tqm
