#pragma once

#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>

#include "module/register_map.h"

namespace tqm {

// A value text turned into the register value a write carries, or why it cannot be written.
struct ParsedValue {
    std::optional<std::uint16_t> value;
    QString refusal;  // set when value is not
};

// Reads `text` the way the window's groups read their boxes (decimal, a fraction rounded half
// to even; tenths registers take degrees, 1.25 -> 12) or, for a list register, as one of its
// entries (case does not matter). Refuses, before anything is sent, a read-only register, a
// text that is not a value of the register, and a value the module does not take.
ParsedValue ParseValue(const RegisterInfo& reg, const QString& text);

// The register value as text, without unit: "25.3", "-1.5", "25" for tenths; the entry of a
// list ("unknown (7)" past its end); "sensor error" for the temperature's error value.
QString FormatValue(const RegisterInfo& reg, std::uint16_t raw);
// As FormatValue, with the unit after a space when the register has one and the value is not
// an error or unknown entry.
QString FormatValueWithUnit(const RegisterInfo& reg, std::uint16_t raw);
// The register value in JSON, as records keep it: a number wherever the value reads as one
// (tenths as degrees, -0.4; the baud list's 9600), the entry's text otherwise ("even").
QJsonValue ValueJson(const RegisterInfo& reg, std::uint16_t raw);
// Whether the raw value is the sensor's error value of the temperature register.
bool IsSensorError(const RegisterInfo& reg, std::uint16_t raw);

}  // namespace tqm
