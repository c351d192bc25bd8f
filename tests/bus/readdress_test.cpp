// How a move to another station address ends, fed outcome by outcome as the drivers feed it:
// moved, refused, or the port lost on the way, which is the port's failure and not the module's.

#include <gtest/gtest.h>

#include "bus/readdress.h"

namespace tqm {
namespace {

Outcome Answer(std::uint16_t value) {
    Outcome o;
    o.kind = Outcome::Kind::Values;
    o.values = {value};
    o.value = value;
    return o;
}

Outcome Of(Outcome::Kind kind) {
    Outcome o;
    o.kind = kind;
    return o;
}

TEST(ReAddressing, EndsMovedRefusedOrWithThePortLost) {
    const LineSettings line;
    const Outcome silence = Of(Outcome::Kind::TimedOut);
    struct Case {
        const char* name;
        std::vector<Outcome> outcomes;  // id at 3, the new address checked twice, write, id at 9
        ReAddressing::Result result;
        OperationEnd::Kind end;
        const char* why;
    };
    const Case cases[] = {
        {"moved",
         {Answer(0x79C1), silence, silence, Answer(9), Answer(0x79C1)},
         ReAddressing::Result::Moved,
         OperationEnd::Kind::Passed,
         "station 3 (ID 31169) is now station 9"},
        {"address in use",
         {Answer(0x79C1), Answer(1)},
         ReAddressing::Result::Refused,
         OperationEnd::Kind::Failed,
         "address 9 is in use: a module answers there"},
        {"port lost at the write",
         {Answer(0x79C1), silence, silence, Of(Outcome::Kind::PortLost)},
         ReAddressing::Result::Failed,
         OperationEnd::Kind::PortLost,
         "write: port lost"},
        {"write never went out",
         {Answer(0x79C1), silence, silence, Of(Outcome::Kind::WriteFailed)},
         ReAddressing::Result::Failed,
         OperationEnd::Kind::PortLost,
         "write: write failed"},
        {"no reply at the new address",
         {Answer(0x79C1), silence, silence, Answer(9), silence},
         ReAddressing::Result::Failed,
         OperationEnd::Kind::Failed,
         "read back at 9: no reply"},
    };
    for (const Case& c : cases) {
        ReAddressing move(line, 3, 9);
        for (const Outcome& o : c.outcomes) {
            ASSERT_TRUE(move.Next()) << c.name;
            move.Take(o);
        }
        EXPECT_FALSE(move.Next()) << c.name;
        EXPECT_EQ(move.result(), c.result) << c.name;
        EXPECT_EQ(move.end().kind, c.end) << c.name;
        EXPECT_EQ(move.why(), QString::fromUtf8(c.why)) << c.name;
    }
}

}  // namespace
}  // namespace tqm
