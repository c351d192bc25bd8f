#pragma once

#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>

namespace tqm {

// The module's random id: the 16-bit number its register holds. Records keep it as a number;
// every front end shows it in decimal, as the module's register reads (the window's groups, the
// bus table, `tqm8lk-cli read`), so one id never appears in two forms.
using ModuleId = std::optional<std::uint16_t>;

// "31169"; empty when the id was not read.
QString ModuleIdText(const ModuleId& id);

// What a user may type for an id: decimal ("31169", "031169"), hex with a prefix or suffix
// ("0x79c1", "79C1h", "0X079C1"), or bare hex digits that include a letter ("79c1", as older
// records and certificates showed ids). Spaces around are ignored; nullopt when the text is no
// 16-bit id.
ModuleId ParseModuleId(const QString& text);

// An id in JSON: a number; a record of an older version holds hex text ("79C1"), and an empty
// text or null is no id. False when the value is neither.
bool ModuleIdFromJson(const QJsonValue& value, ModuleId& id);
QJsonValue ModuleIdJson(const ModuleId& id);

}  // namespace tqm
