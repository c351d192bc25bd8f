/*
 * Builds the survey table's header and rows as text. SurveyRow takes three of its cells from the
 * functions below, and its order has to match SurveyColumns, as only position ties a cell to its
 * column.
 */
#include "bus/survey_table.h"

#include "module/registers.h"
#include "module/value_text.h"

namespace tqm {

QStringList SurveyColumns() {
    return {QStringLiteral("address"), QStringLiteral("settings"),    QStringLiteral("id"),
            QStringLiteral("sensor"),  QStringLiteral("temperature"), QStringLiteral("verdict"),
            QStringLiteral("evidence")};
}

QStringList SurveyRow(const StationReport& r) {
    return {QString::number(r.address),
            SettingsText(r.line),
            SurveyIdText(r),
            SurveySensorText(r),
            SurveyTemperatureText(r),
            QString::fromLatin1(VerdictName(r.verdict)),
            r.evidence};
}

// Tests whether an ID is there, not its value, so an ID of 0 prints as "0".
QString SurveyIdText(const StationReport& r) {
    return r.id ? QString::number(*r.id) : QStringLiteral("-");
}

QString SurveySensorText(const StationReport& r) {
    return r.sensorType ? FormatValue(RegisterAt(reg::kSensorType), *r.sensorType)
                        : QStringLiteral("-");
}

QString SurveyTemperatureText(const StationReport& r) {
    // The signed tenths go in as the raw register word: -55 becomes 65481.
    return r.temperatureTenths ? FormatValue(RegisterAt(reg::kTemperature),
                                             static_cast<std::uint16_t>(*r.temperatureTenths))
                               : QStringLiteral("-");
}

}  // namespace tqm
