#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "records/operation_record.h"

namespace tqm {

// One record as one JSON object: the form of the JSON-lines export and of its import. Times
// are ISO 8601 with milliseconds and their UTC offset (IsoTime); a time with "Z" reads too.
QJsonObject RecordToJson(const OperationRecord& record);
// nullopt with `why` set when the object is not a record: no id, an unknown kind, no start
// time, a field of the wrong type.
std::optional<OperationRecord> RecordFromJson(const QJsonObject& object, QString& why);

struct ParsedRecordLines {
    std::vector<OperationRecord> records;
    QString error;  // "line N: why" for the first line that is not a record; empty when none
};
// JSON lines, one record a line; blank lines are skipped. Stops at the first bad line.
ParsedRecordLines ParseRecordLines(const QByteArray& text);

// One line of JSON lines (line `number`, from 1): the record, or nullopt with `why` set to
// "line N: why"; a blank line gives nullopt and leaves `why` empty.
std::optional<OperationRecord> ParseRecordLine(const QByteArray& line, qint64 number, QString& why);

}  // namespace tqm
