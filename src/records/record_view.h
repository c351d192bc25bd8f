#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "records/operation_record.h"

namespace tqm {

// A record's settings side by side: each setting named before or after, with its value
// before and after as text ("-0.5", "even"; empty where that side does not name it), in the
// order the record keeps them.
struct BeforeAfterRow {
    QString name;
    QString before;
    QString after;
    bool changed = false;
};
std::vector<BeforeAfterRow> BeforeAfter(const OperationRecord& record);

// Every other field of a record as label and text, in the order the records window shows
// them: id, kind, module id, port, station, operator, start, end, outcome, reason, identity,
// measurements (JSON text for the last two).
std::vector<std::pair<QString, QString>> RecordFields(const OperationRecord& record);

}  // namespace tqm
