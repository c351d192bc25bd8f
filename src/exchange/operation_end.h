#pragma once

#include <QString>

#include "exchange/outcome.h"

namespace tqm {

// True when the port failed (lost, or a request that never went out whole), not the module.
bool PortFailed(const Outcome& o);

// How a whole operation ended (a dump, an apply, a write, a move, a calibration, one module of
// a provision): passed, failed on the module's side, the port lost, or stopped by the user, and
// why in words. `Outcome` says how one request ended; an operation of many requests ends with
// this. The command line's exit code (`ExitCode`) and the window's message (`EndMessage`) are
// each worked out from it in one place.
struct OperationEnd {
    enum class Kind {
        Passed,
        Failed,    // the module did not answer, refused, or read back another value
        PortLost,  // the port failed: nothing more can be done on it
        Stopped,   // the user stopped it before it was done
    };
    Kind kind = Kind::Failed;
    // Why it failed ("offset: no reply", "port lost"); a pass is empty or says what it did.
    QString why;

    static OperationEnd Pass() { return {Kind::Passed, QString()}; }
    static OperationEnd Fail(const QString& why) { return {Kind::Failed, why}; }
    static OperationEnd Lost(const QString& why) { return {Kind::PortLost, why}; }
    static OperationEnd Stop(const QString& why) { return {Kind::Stopped, why}; }
    // A failed request as the end of its operation: `context` ("offset: write") before the
    // request's own words; the port lost when the port failed.
    static OperationEnd Failing(const Outcome& o, const QString& context = QString());

    bool passed() const { return kind == Kind::Passed; }
    bool portLost() const { return kind == Kind::PortLost; }
    bool stopped() const { return kind == Kind::Stopped; }
    bool operator==(const OperationEnd& o) const { return kind == o.kind && why == o.why; }
    bool operator!=(const OperationEnd& o) const { return !(*this == o); }
};

}  // namespace tqm
