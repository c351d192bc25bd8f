// How a whole operation ends when one of its requests fails: a failed port ends it as the port
// lost, anything else as the module's failure, with the step's words before the request's.

#include <gtest/gtest.h>

#include "exchange/operation_end.h"

namespace tqm {
namespace {

TEST(OperationEnd, AFailedRequestEndsItsOperationAsThePortOrTheModule) {
    struct Row {
        Outcome::Kind kind;
        OperationEnd::Kind end;
        const char* why;
    };
    const Row rows[] = {
        {Outcome::Kind::PortLost, OperationEnd::Kind::PortLost, "offset: write: port lost"},
        {Outcome::Kind::WriteFailed, OperationEnd::Kind::PortLost, "offset: write: write failed"},
        {Outcome::Kind::TimedOut, OperationEnd::Kind::Failed, "offset: write: no reply"},
        {Outcome::Kind::CrcError, OperationEnd::Kind::Failed, "offset: write: CRC error"},
        {Outcome::Kind::Unexpected, OperationEnd::Kind::Failed, "offset: write: unexpected frame"},
        {Outcome::Kind::Cancelled, OperationEnd::Kind::Failed, "offset: write: cancelled"},
    };
    for (const Row& row : rows) {
        Outcome o;
        o.kind = row.kind;
        const OperationEnd e = OperationEnd::Failing(o, QStringLiteral("offset: write"));
        EXPECT_EQ(e.kind, row.end) << row.why;
        EXPECT_EQ(e.why, QString::fromUtf8(row.why));
        EXPECT_FALSE(e.passed()) << row.why;
        EXPECT_EQ(e.portLost(), row.end == OperationEnd::Kind::PortLost) << row.why;
        EXPECT_EQ(PortFailed(o), row.end == OperationEnd::Kind::PortLost) << row.why;
    }
    Outcome refused;
    refused.kind = Outcome::Kind::Exception;
    refused.exception = 2;
    EXPECT_EQ(OperationEnd::Failing(refused),
              OperationEnd::Fail(QStringLiteral("illegal data address")))
        << "without a step, the request's own words";
}

TEST(OperationEnd, AnEndMadeWithoutWordsIsNoPass) {
    // A result whose operation never set its end must not read as a pass.
    EXPECT_FALSE(OperationEnd{}.passed());
    EXPECT_TRUE(OperationEnd::Pass().passed());
    EXPECT_TRUE(OperationEnd::Stop(QStringLiteral("stopped")).stopped());
    EXPECT_FALSE(OperationEnd::Stop(QStringLiteral("stopped")).passed());
}

}  // namespace
}  // namespace tqm
