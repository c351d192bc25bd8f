#pragma once

#include <QString>
#include <QStringList>

#include "bus/survey_verdicts.h"

namespace tqm {

// The survey's table as both front ends show it: `tqm8lk-cli survey`'s table and the bus
// window's table and CSV. One row a module (or an address that answered garbled), its cells
// machine text: numbers, the settings as "9600 8N1", the register map's own words for the
// sensor and the temperature, "-" where nothing was read.

// address, settings, id, sensor, temperature, verdict, evidence
QStringList SurveyColumns();
// The row's cells in that order; the verdict as VerdictName gives it.
QStringList SurveyRow(const StationReport& r);

QString SurveyIdText(const StationReport& r);
QString SurveySensorText(const StationReport& r);
QString SurveyTemperatureText(const StationReport& r);

}  // namespace tqm
