/*
 * Counts polling outcomes per station and sums up the turnaround times as a median, a worst case
 * and a line of text. Record adds each outcome to requests and to exactly one of the other
 * counters, so those add up to requests as long as only Record changes them.
 */
#include "bus/station_stats.h"

#include <algorithm>

namespace tqm {

void StationStats::Record(const Outcome& outcome, std::uint64_t turnaroundUs) {
    ++requests;
    switch (outcome.kind) {
        case Outcome::Kind::Values:
            ++answers;
            turnaroundsUs.push_back(turnaroundUs);
            break;
        case Outcome::Kind::TimedOut:
            ++timeouts;
            break;
        case Outcome::Kind::CrcError:
            ++crcErrors;
            break;
        case Outcome::Kind::Exception:
            ++exceptions;
            // An exception is an answer on the wire too, so its turnaround is kept although
            // answers does not grow.
            turnaroundsUs.push_back(turnaroundUs);
            break;
        default:
            ++other;
            break;
    }
}

std::uint64_t StationStats::MedianTurnaroundUs() const {
    if (turnaroundsUs.empty())
        return 0;
    // nth_element reorders what it works on, so it gets a copy and turnaroundsUs keeps its order
    // of arrival.
    std::vector<std::uint64_t> sorted = turnaroundsUs;
    // With an even count this is the upper of the two middle values: of 4, 5, 6 and 7 it picks
    // index 2, the 6.
    const auto mid = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), mid, sorted.end());
    return *mid;
}

std::uint64_t StationStats::WorstTurnaroundUs() const {
    return turnaroundsUs.empty() ? 0
                                 : *std::max_element(turnaroundsUs.begin(), turnaroundsUs.end());
}

StationStats& StationStatsTable::at(std::uint8_t station) {
    // Creates the entry on first use; std::map keeps the returned reference valid while further
    // stations are added.
    StationStats& s = stations_[station];
    s.station = station;
    return s;
}

QString StationStatsTable::Text() const {
    QString out;
    for (const auto& [address, s] : stations_) {
        out += QStringLiteral(
                   "station %1: %2 requests, %3 answers, %4 time-outs, %5 CRC errors, "
                   "%6 exceptions, %7 other; turnaround median %8 ms, worst %9 ms\n")
                   .arg(address)
                   .arg(s.requests)
                   .arg(s.answers)
                   .arg(s.timeouts)
                   .arg(s.crcErrors)
                   .arg(s.exceptions)
                   .arg(s.other)
                   .arg(static_cast<double>(s.MedianTurnaroundUs()) / 1000.0, 0, 'f', 1)
                   .arg(static_cast<double>(s.WorstTurnaroundUs()) / 1000.0, 0, 'f', 1);
    }
    return out;
}

}  // namespace tqm
