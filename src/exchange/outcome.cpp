/*
 * Words a request's end as a short English phrase, chosen by kind alone except for a refusal,
 * which takes its text from the exception code.
 */
#include "exchange/outcome.h"

#include "module/request.h"

namespace tqm {

QString Outcome::Why() const {
    switch (kind) {
        case Kind::Values:
            return QString();
        case Kind::TimedOut:
            return QStringLiteral("no reply");
        case Kind::CrcError:
            return QStringLiteral("CRC error");
        case Kind::Exception:
            return ExceptionName(exception);
        case Kind::Unexpected:
            return QStringLiteral("unexpected frame");
        case Kind::WriteFailed:
            return QStringLiteral("write failed");
        case Kind::PortLost:
            return QStringLiteral("port lost");
        case Kind::Cancelled:
            return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the enumerators; having no default label lets compilers warn
    // when a new kind lacks its case.
    return QString();
}

}  // namespace tqm
