// The trend feed's reads: the round of the stations watched (a list, or the address box's one
// station), each listed station's series and statistics.

#include <algorithm>

#include "module/registers.h"
#include "module/request.h"
#include "serial/timer.h"
#include "window/control_names.h"
#include "window/form_state.h"
#include "window/group_values.h"
#include "window/request_cycle.h"
#include "window/trend_feed.h"

namespace tqm {

void TrendFeed::setStations(const std::vector<std::uint8_t>& stations) {
    // The line the address box's station drew goes on as that station's line when the first
    // list names it: adding stations keeps the history already drawn.
    const std::optional<std::uint8_t> followed = TextToStation(w_.form.text(names::kSlaveaddr));
    if (stations_.empty() && !model_.empty() && followed &&
        std::find(stations.begin(), stations.end(), *followed) != stations.end() &&
        stationTrends_.find(*followed) == nullptr)
        stationTrends_.at(*followed) = model_;
    stations_ = stations;
    stationTrends_.Keep(stations_);
    StationStatsTable kept;
    for (const std::uint8_t s : stations_) {
        const auto old = stats_.all().find(s);
        kept.at(s) = old != stats_.all().end() ? old->second : StationStats{};
        kept.at(s).station = s;
    }
    stats_ = std::move(kept);
    // A round under way goes on with the new list from its place.
    if (!redraw_.enabled())
        redraw_.setEnabled(true);
}

void TrendFeed::ClearStations() {
    stationTrends_.Clear();
    for (const std::uint8_t s : stations_) {
        stats_.at(s) = StationStats{};
        stats_.at(s).station = s;
    }
}

std::vector<std::uint8_t> TrendFeed::Watched() const {
    if (!stations_.empty())
        return stations_;
    const std::optional<std::uint8_t> followed = TextToStation(w_.form.text(names::kSlaveaddr));
    return followed ? std::vector<std::uint8_t>{*followed} : std::vector<std::uint8_t>{};
}

bool TrendFeed::Listed(std::uint8_t station) const {
    return std::find(stations_.begin(), stations_.end(), station) != stations_.end();
}

void TrendFeed::TakeFrom(std::uint8_t station, std::uint16_t raw) {
    // A station not listed is not watched: its frames are heard, but not drawn.
    if (!Listed(station))
        return;
    stationTrends_.at(station).Add(nowTick(), clock_(), Celsius(raw));
    if (!redraw_.enabled())
        redraw_.setEnabled(true);
}

void TrendFeed::StartRound() {
    inRound_ = true;
    roundNext_ = 0;
    ReadNextStation();
}

void TrendFeed::ReadNextStation() {
    const std::vector<std::uint8_t> watched = Watched();
    if (roundNext_ >= watched.size() || !polling() || !w_.requests.portOpen() ||
        w_.requests.scanning()) {
        inRound_ = false;
        // Continuous: the next round at once; otherwise the interval starts it.
        if (continuous_ && polling() && !watched.empty() && roundNext_ >= watched.size())
            StartRound();
        return;
    }
    const std::uint8_t station = watched[roundNext_];
    const bool box = stations_.empty();
    const bool queued = w_.requests.Send(
        ReadRequest(station, reg::kTemperature),
        [this, alive = alive_, station, box](const Outcome& o) {
            if (!*alive)
                return;
            // The port went, or the queue was cleared: the round ends here, and the station is
            // not to blame.
            if (o.kind == Outcome::Kind::PortLost || o.kind == Outcome::Kind::Cancelled) {
                inRound_ = false;
                return;
            }
            // The address box's station: its box shows what came, as its read button would.
            if (box && o.ok())
                w_.form.setText(names::kCH1, ShownValueText(reg::kTemperature, o.value));
            RoundRead(o, station);
        });
    if (!queued)
        inRound_ = false;
}

void TrendFeed::RoundRead(const Outcome& o, std::uint8_t station) {
    if (Listed(station)) {
        // From the request's going out, less the request's and the answer's characters.
        const Request q = ReadRequest(station, reg::kTemperature);
        const std::uint64_t took = w_.requests.nowUs() - sentUs_;
        const std::uint64_t wire = w_.requests.exchange().charUs() * (8 + ExpectedReplyLength(q));
        stats_.at(station).Record(o, took > wire ? took - wire : 0);
        // The statistics changed even where no sample came (a time-out): show them.
        if (!redraw_.enabled())
            redraw_.setEnabled(true);
    }
    // A write that failed ends at once: the round waits for the next interval rather than
    // retrying without end.
    if (o.kind == Outcome::Kind::WriteFailed) {
        inRound_ = false;
        return;
    }
    ++roundNext_;
    ReadNextStation();
}

}  // namespace tqm
