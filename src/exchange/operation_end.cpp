/*
 * Turns a failed request's outcome into the end of its whole operation, keeping port failures
 * apart from the module's own.
 */
#include "exchange/operation_end.h"

namespace tqm {

bool PortFailed(const Outcome& o) {
    return o.kind == Outcome::Kind::PortLost || o.kind == Outcome::Kind::WriteFailed;
}

OperationEnd OperationEnd::Failing(const Outcome& o, const QString& context) {
    const QString why =
        context.isEmpty() ? o.Why() : QStringLiteral("%1: %2").arg(context, o.Why());
    return PortFailed(o) ? Lost(why) : Fail(why);
}

}  // namespace tqm
