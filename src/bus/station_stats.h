#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "exchange/outcome.h"

namespace tqm {

// What polling one station has given so far.
struct StationStats {
    std::uint8_t station = 0;
    int requests = 0;
    int answers = 0;  // values
    int timeouts = 0;
    int crcErrors = 0;
    int exceptions = 0;
    int other = 0;  // frames answering something else, failed writes
    // From the end of the request on the wire to the start of the answer, per answer.
    std::vector<std::uint64_t> turnaroundsUs;

    void Record(const Outcome& outcome, std::uint64_t turnaroundUs);
    // Median and worst turnaround; 0 before the first answer.
    std::uint64_t MedianTurnaroundUs() const;
    std::uint64_t WorstTurnaroundUs() const;
};

// The statistics of every station polled on one line, by address.
class StationStatsTable {
  public:
    StationStats& at(std::uint8_t station);
    const std::map<std::uint8_t, StationStats>& all() const { return stations_; }
    // One line per station: "station 7: 120 requests, 118 answers, 2 time-outs, 0 CRC errors,
    // 0 exceptions, 0 other; turnaround median 5.1 ms, worst 6.0 ms".
    QString Text() const;

  private:
    std::map<std::uint8_t, StationStats> stations_;
};

}  // namespace tqm
