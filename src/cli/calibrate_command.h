#pragma once

#include <QCommandLineParser>

#include "cli/commands.h"

namespace tqm {

// tqm8lk-cli calibrate PORT --reference DEGREES [...]: the module's offset set against a
// reference thermometer, its certificate printed and saved as PDF and CSV.
void AddCalibrateOptions(QCommandLineParser& p);
int RunCalibrate(CommandContext& c);

}  // namespace tqm
