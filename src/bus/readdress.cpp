/*
 * Moves one module to a new station address as a small state machine. Next describes the request
 * for the current stage without changing anything; Take judges its outcome and either advances the
 * stage or closes the run through End. The caller alternates the two until Next gives nothing. The
 * write is reached only after the old address has answered and the new one has stayed silent.
 */
#include "bus/readdress.h"

#include "bus/line_timing.h"
#include "module/registers.h"

namespace tqm {

ReAddressing::ReAddressing(const LineSettings& line, std::uint8_t from, std::uint8_t to,
                           std::uint32_t turnaroundMs, int freeChecks)
    : line_(line), from_(from), to_(to), turnaroundMs_(turnaroundMs), freeChecks_(freeChecks) {
    // A bad address ends the run before anything is sent, so the first Next already gives nothing.
    // Both limits themselves are accepted.
    if (to < kMinAddress || to > kMaxAddress || from < kMinAddress || from > kMaxAddress)
        End(Result::Refused, QStringLiteral("station addresses are 1 ... 247"));
    else if (from == to)
        End(Result::Refused, QStringLiteral("the module is at %1 already").arg(to));
}

SurveyStep ReAddressing::Step(const Request& request) const {
    return SurveyStep{line_, request, AnswerTimeoutMs(line_, request, turnaroundMs_)};
}

// result_ and end_ are judged apart: a write that meets a failed port leaves the result Failed
// while the end becomes Lost.
void ReAddressing::End(Result result, const QString& why, const Outcome* failed) {
    result_ = result;
    if (result == Result::Moved)
        end_ = {OperationEnd::Kind::Passed, why};
    else if (failed != nullptr && PortFailed(*failed))
        end_ = OperationEnd::Lost(why);
    else
        end_ = OperationEnd::Fail(why);
    stage_ = Stage::Over;
}

std::optional<SurveyStep> ReAddressing::Next() {
    switch (stage_) {
        case Stage::ReadId:
            return Step(ReadRequest(from_, reg::kRandomId));
        case Stage::CheckFree:
            // The survey's read: whatever sits there answers it.
            return Step(BusSurvey::ProbeRequest(to_));
        case Stage::Write:
            return Step(WriteRequest(from_, reg::kAddress, to_));
        case Stage::ReadBack:
            return Step(ReadRequest(to_, reg::kRandomId));
        case Stage::Over:
            break;
    }
    return std::nullopt;
}

void ReAddressing::Take(const Outcome& o) {
    switch (stage_) {
        case Stage::ReadId:
            if (!o.ok()) {
                End(Result::NoModule, QStringLiteral("station %1: %2").arg(from_).arg(o.Why()), &o);
                return;
            }
            id_ = o.value;
            stage_ = Stage::CheckFree;
            return;
        case Stage::CheckFree:
            // Only silence counts as free. A failed port also stops here as Refused, so the write
            // never follows a check that proved nothing.
            if (o.kind != Outcome::Kind::TimedOut) {
                End(Result::Refused,
                    QStringLiteral("address %1 is in use: %2")
                        .arg(to_)
                        .arg(o.ok() ? QStringLiteral("a module answers there") : o.Why()),
                    &o);
                return;
            }
            // With freeChecks 2, the first silence makes checked_ 1 and the stage stays; the
            // second makes it 2 and the write follows. A count of 0 still costs one check.
            if (++checked_ >= freeChecks_)
                stage_ = Stage::Write;
            return;
        case Stage::Write:
            if (!o.ok()) {
                End(Result::Failed, QStringLiteral("write: %1").arg(o.Why()), &o);
                return;
            }
            stage_ = Stage::ReadBack;
            return;
        case Stage::ReadBack:
            // id_ is set by now, since this stage is reached only through a good ReadId.
            if (!o.ok())
                End(Result::Failed, QStringLiteral("read back at %1: %2").arg(to_).arg(o.Why()),
                    &o);
            else if (o.value != *id_)
                End(Result::Failed, QStringLiteral("read back at %1: ID %2, not %3")
                                        .arg(to_)
                                        .arg(o.value)
                                        .arg(*id_));
            else
                End(Result::Moved, QStringLiteral("station %1 (ID %2) is now station %3")
                                       .arg(from_)
                                       .arg(*id_)
                                       .arg(to_));
            return;
        case Stage::Over:
            return;
    }
}

}  // namespace tqm
