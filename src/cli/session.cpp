#include "cli/session.h"

namespace tqm {

QString Outcome::Why() const {
    switch (kind) {
        case Kind::Value:
            return QString();
        case Kind::Exception:
            return ExceptionName(exception);
        case Kind::NoReply:
            return QStringLiteral("no reply");
        case Kind::Garbled:
            return QStringLiteral("garbled reply");
        case Kind::PortLost:
            return QStringLiteral("port lost");
    }
    return QString();
}

Outcome Session::Read(std::uint16_t reg, std::uint16_t count) {
    return Run(ReadRequest(station_, reg, count));
}

Outcome Session::Write(std::uint16_t reg, std::uint16_t value) {
    return Run(WriteRequest(station_, reg, value));
}

Outcome Session::Run(const Request& request) {
    Outcome o;
    const Link::Result r = link_.Exchange(request, timeoutMs_);
    using O = Link::Result::Outcome;
    if (r.outcome == O::PortLost || r.outcome == O::WriteFailed) {
        o.kind = Outcome::Kind::PortLost;
        return o;
    }
    if (r.outcome == O::NoReply)
        return o;
    o.station = r.reply.station;
    switch (r.reply.kind) {
        case Reply::Kind::Values:
            o.kind = Outcome::Kind::Value;
            o.value = r.reply.values.empty() ? 0 : r.reply.values.front();
            break;
        case Reply::Kind::Exception:
            o.kind = Outcome::Kind::Exception;
            o.exception = r.reply.exception;
            break;
        case Reply::Kind::Invalid:
            o.kind = Outcome::Kind::Garbled;
            break;
    }
    return o;
}

}  // namespace tqm
