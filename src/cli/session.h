#pragma once

#include <QString>
#include <cstdint>

#include "cli/link.h"
#include "module/register_map.h"

namespace tqm {

// One exchange's outcome as the commands see it.
struct Outcome {
    enum class Kind { Value, Exception, NoReply, Garbled, PortLost };
    Kind kind = Kind::NoReply;
    std::uint16_t value = 0;
    std::uint8_t exception = 0;
    std::uint8_t station = 0;  // the address the answer came from

    bool ok() const { return kind == Kind::Value; }
    // "illegal data address", "no reply", ...
    QString Why() const;
};

// Register reads and writes to one station over a link.
class Session {
  public:
    Session(Link& link, std::uint8_t station, std::uint32_t timeoutMs)
        : link_(link), station_(station), timeoutMs_(timeoutMs) {}

    Outcome Read(std::uint16_t reg, std::uint16_t count = 1);
    Outcome Write(std::uint16_t reg, std::uint16_t value);

    std::uint8_t station() const { return station_; }
    void setStation(std::uint8_t s) { station_ = s; }
    std::uint32_t timeoutMs() const { return timeoutMs_; }
    Link& link() { return link_; }

  private:
    Outcome Run(const Request& request);

    Link& link_;
    std::uint8_t station_;
    std::uint32_t timeoutMs_;
};

}  // namespace tqm
