#pragma once

#include <cstdint>
#include <vector>

#include "exchange/outcome.h"

namespace tqm {

// Register reads and writes to one module, each to its end, as the profile engine needs them.
// The command line's session over its exchange core is one.
class ModuleAccess {
  public:
    virtual ~ModuleAccess() = default;
    // One outcome per register, in the order asked, its `value` the register's own.
    virtual std::vector<Outcome> ReadValues(const std::vector<std::uint16_t>& regs) = 0;
    virtual Outcome Write(std::uint16_t reg, std::uint16_t value) = 0;
    // The station the requests go to: a written station address is followed.
    virtual std::uint8_t station() const = 0;
    virtual void setStation(std::uint8_t station) = 0;
};

}  // namespace tqm
