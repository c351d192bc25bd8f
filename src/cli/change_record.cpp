/*
 * StartChange fills a record before the command acts, and KeepChange adds the outcome and hands it
 * to the record sink; an empty reason means the change passed.
 */
#include "cli/change_record.h"

#include <QUuid>

namespace tqm {

OperationRecord StartChange(const CommandContext& c, OperationKind kind, const QString& port) {
    OperationRecord r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.kind = kind;
    r.port = port;
    r.station = c.env.station;
    r.operatorName = c.env.operatorName;
    r.started = c.env.now();
    return r;
}

int KeepChange(CommandContext& c, OperationRecord& record, const QString& reason, int code) {
    record.ended = c.env.now();
    record.passed = reason.isEmpty();
    record.reason = reason;
    if (c.env.records == nullptr)
        return code;
    const QString lost = c.env.records->Record(record);
    if (lost.isEmpty())
        return code;
    // An empty answer from the sink means kept. A lost record replaces whatever `code` was, so
    // even kExitOk becomes kExitFailed.
    return c.fail(QStringLiteral("records: the %1 record is not kept: %2")
                      .arg(OperationKindName(record.kind), lost),
                  kExitFailed);
}

}  // namespace tqm
