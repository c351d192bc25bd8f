#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "records/operation_record.h"

namespace tqm {

// The CSV export's header line and one line a record (RFC 4180 quoting, no line end): id, kind,
// module id, station, operator, port, start and end (ISO 8601 with UTC offset), outcome
// (pass/fail), reason, and identity, settings before and after and measurements as JSON.
QString RecordsCsvHeader();
QString RecordCsvLine(const OperationRecord& record);

}  // namespace tqm
