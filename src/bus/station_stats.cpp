/*
 * Counts what became of the requests to a station and what the line brought while they were out.
 * SurveyHealth brackets a step: Begin selects the entry, Echo and Unasked add to it, and End
 * records the outcome and lets go of it. Between steps no entry is selected and such events are
 * dropped. StationStatsTable keys its entries by address alone, SurveyHealth by line setting and
 * address.
 */
#include "bus/station_stats.h"

#include <algorithm>

namespace tqm {

namespace {

// Microseconds as milliseconds with one decimal: 5100 gives "5.1".
QString Ms(std::uint64_t us) {
    return QString::number(static_cast<double>(us) / 1000.0, 'f', 1);
}

}  // namespace

// An exception is a valid reply, so its turnaround is kept like that of an answer with values;
// time-outs and garbled replies add none.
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
            turnaroundsUs.push_back(turnaroundUs);
            break;
        default:
            ++other;
            break;
    }
}

// Keeps the maximum, so being told the same or a smaller hold again changes nothing.
void StationStats::Learned(const LineTiming& timing) {
    for (const StationTiming& t : timing.stations)
        if (t.station == station)
            heldUs = std::max(heldUs, t.heldUs);
}

std::uint64_t StationStats::MedianTurnaroundUs() const {
    if (turnaroundsUs.empty())
        return 0;
    // nth_element reorders what it works on, so it gets a copy. For an even count this takes the
    // upper middle: 4, 5, 6, 9 gives index 2, which is 6.
    std::vector<std::uint64_t> sorted = turnaroundsUs;
    const auto mid = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), mid, sorted.end());
    return *mid;
}

std::uint64_t StationStats::WorstTurnaroundUs() const {
    return turnaroundsUs.empty() ? 0
                                 : *std::max_element(turnaroundsUs.begin(), turnaroundsUs.end());
}

QString StationStats::Text() const {
    return QStringLiteral(
               "station %1: %2 requests, %3 answers, %4 time-outs, %5 CRC errors, "
               "%6 exceptions, %7 other; turnaround median %8 ms, worst %9 ms; ")
               .arg(station)
               .arg(requests)
               .arg(answers)
               .arg(timeouts)
               .arg(crcErrors)
               .arg(exceptions)
               .arg(other)
               .arg(Ms(MedianTurnaroundUs()), Ms(WorstTurnaroundUs())) +
           QStringLiteral("latency seen %1 ms, %2, %3 unasked frames\n")
               .arg(Ms(heldUs), echoes > 0 ? QStringLiteral("echo seen %1 times").arg(echoes)
                                           : QStringLiteral("no echo"))
               .arg(unasked);
}

StationStats& StationStatsTable::at(std::uint8_t station) {
    StationStats& s = stations_[station];
    // A new entry starts as station 0, so the address is filled in here.
    s.station = station;
    return s;
}

QString StationStatsTable::Text() const {
    QString out;
    for (const auto& entry : stations_)
        out += entry.second.Text();
    return out;
}

SurveyHealth::Key SurveyHealth::KeyOf(const LineSettings& line, std::uint8_t station) {
    return Key{line.baud, static_cast<int>(line.parity), line.stopBits, station};
}

void SurveyHealth::Begin(const LineSettings& line, std::uint8_t station) {
    current_ = nullptr;
    if (station == 0)
        return;
    // Creates the entry on first use. Map nodes stay in place as others are added, so the pointer
    // holds until the step ends.
    current_ = &stations_[KeyOf(line, station)];
    current_->station = station;
}

void SurveyHealth::Echo() {
    if (current_ != nullptr)
        ++current_->echoes;
}

void SurveyHealth::Unasked() {
    if (current_ != nullptr)
        ++current_->unasked;
}

void SurveyHealth::End(const Outcome& outcome, std::uint64_t turnaroundUs,
                       const LineTiming& timing) {
    if (current_ == nullptr)
        return;
    current_->Record(outcome, turnaroundUs);
    current_->Learned(timing);
    current_ = nullptr;
}

const StationStats* SurveyHealth::Find(const LineSettings& line, std::uint8_t station) const {
    // Uses find, as operator[] would add an empty entry for a station never asked.
    const auto it = stations_.find(KeyOf(line, station));
    return it == stations_.end() ? nullptr : &it->second;
}

}  // namespace tqm
