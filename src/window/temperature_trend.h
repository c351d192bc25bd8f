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

// A CSV row's time: the wall-clock stamp `ms` in ISO 8601 local time with milliseconds and the
// offset from UTC ("2026-10-25T02:30:00.250+01:00").
QByteArray CsvStamp(qint64 ms);
// Milliseconds as seconds with three decimals ("3600.007"), as the elapsed_s column has them.
QByteArray CsvSeconds(qint64 ms);

// One decoded temperature: its place on the monotonic clock (milliseconds; orders the samples
// and places them on the curve, whatever is done to the wall clock), the wall-clock time it
// was stamped with (milliseconds since the epoch; what a file and the readout say) and how
// much (°C). A sensor error is a sample without a value: the curve shows a gap there, never a
// number.
struct TrendSample {
    qint64 tick = 0;
    qint64 ms = 0;
    double celsius = std::nan("");
    bool isError() const { return std::isnan(celsius); }
    bool operator==(const TrendSample& o) const {
        return tick == o.tick && ms == o.ms && (isError() ? o.isError() : celsius == o.celsius);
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
    // Two weeks at one sample a second (24 bytes each, about 29 MB); beyond it the oldest go
    // first.
    static constexpr std::size_t kMaxSamples = std::size_t(14) * 24 * 3600;

    explicit TemperatureTrend(std::size_t maxSamples = kMaxSamples) : max_(maxSamples) {}

    // A sample at monotonic `tick`, stamped `ms` by the wall clock. A tick before the last
    // one's (which a monotonic clock never gives) is taken as the last one's.
    void Add(qint64 tick, qint64 ms, double celsius);
    void AddError(qint64 tick, qint64 ms) { Add(tick, ms, std::nan("")); }
    // Where both clocks read the same (data made up in tests and benchmarks).
    void Add(qint64 ms, double celsius) { Add(ms, ms, celsius); }
    void AddError(qint64 ms) { Add(ms, ms, std::nan("")); }
    void Clear() { samples_.clear(); }

    std::size_t size() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }
    const TrendSample& at(std::size_t i) const { return samples_[i]; }
    std::optional<TrendSample> last() const;

    // From here on, every span is in monotonic ticks and the curve's x is the tick.
    // Samples with from <= tick <= to, as indices [first, end).
    std::pair<std::size_t, std::size_t> range(qint64 from, qint64 to) const;
    TrendStats stats(qint64 from, qint64 to) const;
    // The sample in [from, to] whose tick is nearest `tick` (the earlier of two as near).
    std::optional<TrendSample> nearest(qint64 tick, qint64 from, qint64 to) const;

    // The line to draw for [from, to] with at most `buckets` columns: runs of values between
    // errors, each a polyline of (tick, °C). Within a run, each bucket of time gives its lowest and
    // its highest value in the order they came (one point when they are one sample), so no peak
    // is lost however many samples fall into a pixel. An error ends a run: the gap shows.
    std::vector<std::vector<QPointF>> Decimate(qint64 from, qint64 to, int buckets) const;

    // CSV: the header line kCsvHeader, then "time,elapsed_s,temperature_C" per sample: the
    // wall-clock stamp in ISO 8601 local time with milliseconds and the offset from UTC
    // (the repeated hour of the night the clocks go back is told apart), the seconds since the
    // first row on the monotonic clock (with milliseconds; never runs back when the wall clock
    // is set), the value with one decimal, empty for a sensor error; CR LF line ends.
    static const QByteArray kCsvHeader;
    bool WriteCsv(QIODevice& out, qint64 from, qint64 to) const;
    // Reads what WriteCsv writes, and the "time,temperature_C" files of earlier versions (local
    // time without an offset; their samples are placed by their stamps, a stamp before the
    // previous one at the previous one's place). nullopt (and the line number in `badLine`) on
    // a line that is not such a row.
    static std::optional<std::vector<TrendSample>> ReadCsv(QIODevice& in, int* badLine = nullptr);

  private:
    std::deque<TrendSample> samples_;
    std::size_t max_;
};

}  // namespace tqm
