#pragma once

#include <QString>
#include <cstdint>

#include "records/operation_record.h"

namespace tqm {

// The record of a module moved from station address `from` to `to` (the window's 改地址… and
// `tqm8lk-cli readdress`): the id read at the old address, the address before and, when it
// moved, after. The caller sets the port, author, times and outcome.
OperationRecord ReaddressRecord(const ModuleId& id, int from, int to, bool moved);

}  // namespace tqm
