#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/link.h"
#include "exchange/operation_end.h"
#include "exchange/outcome.h"
#include "profile/module_access.h"

namespace tqm {

// One read request: `count` registers from `start`.
struct ReadBlock {
    std::uint16_t start = 0;
    std::uint16_t count = 1;
    bool operator==(const ReadBlock& o) const { return start == o.start && count == o.count; }
};

// The reads that bring in the value registers `regs` (any order, repeats allowed), lowest
// address first. Registers that lie in one run of registers the module has, next to each other,
// come in one read, with those between them. A lone register other than the temperature is read
// with a neighbour of its run when it has one: the answer to a read of one register has the
// shape of a protocol 1 auto-sent frame, which would pass for it.
std::vector<ReadBlock> PlanReads(const std::vector<std::uint16_t>& regs);

// Register reads and writes to one station over a link. Each waits for its answer what the
// station has shown it needs, at most timeoutMs (the link's ceiling from then on).
class Session : public ModuleAccess {
  public:
    Session(Link& link, std::uint8_t station, std::uint32_t timeoutMs)
        : link_(link), station_(station), timeoutMs_(timeoutMs) {
        link_.setCeiling(timeoutMs);
    }

    // One request as it is: `count` registers from `reg`, or a write (while the line's echo is
    // still unknown, after a read that finds it out).
    Outcome Read(std::uint16_t reg, std::uint16_t count = 1);
    Outcome Write(std::uint16_t reg, std::uint16_t value) override;
    // The value registers `regs` in as few requests as the module allows (PlanReads); one
    // outcome each, in the order asked, its `value` the register's own. Once the port fails,
    // nothing more is sent and every register after says so.
    std::vector<Outcome> ReadValues(const std::vector<std::uint16_t>& regs) override;

    std::uint8_t station() const override { return station_; }
    void setStation(std::uint8_t s) override { station_ = s; }
    std::uint32_t timeoutMs() const { return timeoutMs_; }
    Link& link() { return link_; }

  private:
    // A read whose answer a frame the module sends by itself could pass for, asked until two
    // answers agree.
    Outcome ReadAgreed(const ReadBlock& block);

    Link& link_;
    std::uint8_t station_;
    std::uint32_t timeoutMs_;
};

}  // namespace tqm
