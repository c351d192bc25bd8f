#pragma once

#include <QIODevice>
#include <QPointF>
#include <QString>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace tqm {

// One decoded temperature: when (milliseconds since the epoch) and how much (°C). A sensor
// error is a sample without a value: the curve shows a gap there, never a number.
struct TrendSample {
    qint64 ms = 0;
    double celsius = std::nan("");
    bool isError() const { return std::isnan(celsius); }
    bool operator==(const TrendSample& o) const {
        return ms == o.ms && (isError() ? o.isError() : celsius == o.celsius);
    }
};

// Min, max and mean of the values (errors aside) in a span of time.
struct TrendStats {
    int count = 0;  // values, errors not counted
    int errors = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
};

// The temperatures the tool has decoded, in time order, for the trend window. Pure data: the
// window asks for what one span shows, decimated to the width it has.
class TemperatureTrend {
  public:
    // Two weeks at one sample a second (about 19 MB); beyond it the oldest go first.
    static constexpr std::size_t kMaxSamples = std::size_t(14) * 24 * 3600;

    explicit TemperatureTrend(std::size_t maxSamples = kMaxSamples) : max_(maxSamples) {}

    // A sample older than the last one is placed at the last one's time, so the series stays
    // in order whatever the wall clock does (a clock set back an hour).
    void Add(qint64 ms, double celsius);
    void AddError(qint64 ms) { Add(ms, std::nan("")); }
    void Clear() { samples_.clear(); }

    std::size_t size() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }
    const TrendSample& at(std::size_t i) const { return samples_[i]; }
    std::optional<TrendSample> last() const;

    // Samples with from <= ms <= to, as indices [first, end).
    std::pair<std::size_t, std::size_t> range(qint64 from, qint64 to) const;
    TrendStats stats(qint64 from, qint64 to) const;

    // The line to draw for [from, to] with at most `buckets` columns: runs of values between
    // errors, each a polyline of (ms, °C). Within a run, each bucket of time gives its lowest and
    // its highest value in the order they came (one point when they are one sample), so no peak
    // is lost however many samples fall into a pixel. An error ends a run: the gap shows.
    std::vector<std::vector<QPointF>> Decimate(qint64 from, qint64 to, int buckets) const;

    // CSV: a header line, then "time,value" per sample, the time in ISO 8601 local time with
    // milliseconds and the offset from UTC (unambiguous when the clocks go back), the value with
    // one decimal, empty for a sensor error; CR LF line ends.
    bool WriteCsv(QIODevice& out, qint64 from, qint64 to) const;
    // Reads what WriteCsv wrote; nullopt (and the line number in `badLine`) on a line that is
    // not such a row.
    static std::optional<std::vector<TrendSample>> ReadCsv(QIODevice& in, int* badLine = nullptr);

  private:
    std::deque<TrendSample> samples_;
    std::size_t max_;
};

}  // namespace tqm
