#pragma once

#include <QString>

#include "cli/commands.h"
#include "records/operation_record.h"

namespace tqm {

// The record a command that changes a module starts: a new id, the port as given, the
// workstation, operator and start time of the environment.
OperationRecord StartChange(const CommandContext& c, OperationKind kind, const QString& port);

// Ends and keeps it: the outcome, its reason, the end time. The exit code: `code` when the
// record was kept (or no records are kept), else kExitFailed with why it could not be, after
// what was done: a production line must not go on with a module it has no record of.
int KeepChange(CommandContext& c, OperationRecord& record, const QString& reason, int code);

}  // namespace tqm
