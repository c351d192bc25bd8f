#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "exchange/line_learning.h"
#include "exchange/outcome.h"
#include "module/line_settings.h"

namespace tqm {

// What polling one station has given so far: the line's health as seen from it.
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
    // The longest its answers' bytes were held back and handed over in one lump (what a USB
    // adapter's latency timer adds, StationTiming::heldUs).
    std::uint64_t heldUs = 0;
    // Its requests that came back as their echo, and frames nobody asked for (another station's,
    // a late answer, noise that made a frame) that came while its requests were on the line.
    int echoes = 0;
    int unasked = 0;

    void Record(const Outcome& outcome, std::uint64_t turnaroundUs);
    // What the exchange has learned of the station so far (its answers' hold).
    void Learned(const LineTiming& timing);
    int failures() const { return requests - answers - exceptions; }
    // Median and worst turnaround; 0 before the first answer.
    std::uint64_t MedianTurnaroundUs() const;
    std::uint64_t WorstTurnaroundUs() const;
    // "station 7: 120 requests, 118 answers, 2 time-outs, 0 CRC errors, 0 exceptions, 0 other;
    // turnaround median 5.1 ms, worst 6.0 ms; latency seen 0.0 ms, no echo, 0 unasked frames"
    QString Text() const;
};

// The statistics of every station polled on one line, by address.
class StationStatsTable {
  public:
    StationStats& at(std::uint8_t station);
    const std::map<std::uint8_t, StationStats>& all() const { return stations_; }
    // One line per station (StationStats::Text).
    QString Text() const;

  private:
    std::map<std::uint8_t, StationStats> stations_;
};

// The line's health as a survey sees it, per station at each setting it was read at: each
// step's outcome, and what the line brought while it was out. The command line and the bus
// window feed it alike from their exchange's events.
class SurveyHealth {
  public:
    // A step to `station` at `line` goes out (a broadcast, station 0, is nobody's).
    void Begin(const LineSettings& line, std::uint8_t station);
    // While it is out: its echo was dropped; a frame nobody asked for ended.
    void Echo();
    void Unasked();
    // Its outcome with the turnaround it showed, and what the exchange has learned meanwhile.
    void End(const Outcome& outcome, std::uint64_t turnaroundUs, const LineTiming& timing);
    // The step ended without an outcome to keep (the port lost or closed under it): what comes
    // from now on is nobody's.
    void Drop() { current_ = nullptr; }
    // Null for a station never asked at that setting.
    const StationStats* Find(const LineSettings& line, std::uint8_t station) const;

  private:
    using Key = std::tuple<std::int32_t, int, int, std::uint8_t>;
    static Key KeyOf(const LineSettings& line, std::uint8_t station);
    std::map<Key, StationStats> stations_;
    StationStats* current_ = nullptr;
};

}  // namespace tqm
