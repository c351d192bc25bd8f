#pragma once

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "window/temperature_trend.h"

namespace tqm {

// The stations the trend window watches, as a technician types them: addresses 1 … 247
// separated by commas or spaces (full-width commas too), a run as "3-6". An empty text is an
// empty list (the window then follows its address box). nullopt for anything else: an address
// out of range, a run that runs backwards, one station twice.
std::optional<std::vector<std::uint8_t>> ParseStationList(const QString& text);
// "1,7,9": what ParseStationList reads back as the same list.
QString StationListText(const std::vector<std::uint8_t>& stations);

// One temperature series per station, in the order the stations were listed, for the trend
// window watching several modules on one line. A series of station 0 is the one-station trend
// of a file that names no station.
class StationTrends {
  public:
    struct Series {
        std::uint8_t station = 0;
        TemperatureTrend trend;
    };

    // The series of `station`, made (last in order) when there is none yet.
    TemperatureTrend& at(std::uint8_t station);
    const TemperatureTrend* find(std::uint8_t station) const;
    // Keeps the series of the stations listed, in the list's order, with new empty ones for
    // stations not seen before; the others go.
    void Keep(const std::vector<std::uint8_t>& stations);
    void Clear();
    const std::vector<Series>& series() const { return series_; }
    bool empty() const { return series_.empty(); }

    // CSV with a column per station: "time,elapsed_s,station_1_C,station_7_C" and one row per
    // sample, in the order of the monotonic clock (ties in the order of the stations), its
    // value in its station's column and the other columns empty; a sensor error is "error" in
    // its column. Time and elapsed_s are written as in TemperatureTrend::WriteCsv (elapsed from
    // the first row); CR LF line ends.
    bool WriteCsv(QIODevice& out, qint64 from, qint64 to) const;
    // Reads that form, and every one-station form TemperatureTrend::ReadCsv reads (as one series
    // of station 0). nullopt (and the line number in `badLine`) on a line that is not such a
    // row: a row must have every column, and a value in exactly one station's column.
    static std::optional<StationTrends> ReadCsv(QIODevice& in, int* badLine = nullptr);

  private:
    std::vector<Series> series_;
};

}  // namespace tqm
