/*
 * Keeps temperature samples ordered by tick, answers queries over a span of ticks, and turns
 * samples into CSV and back. Add holds the ticks in non-decreasing order, and the binary searches
 * in range depend on that; stats, nearest, Decimate and WriteCsv all start from the index pair
 * range returns. ReadCsv is static and hands back a vector of its own, leaving any stored samples
 * alone. A sensor error travels through all of it as a NaN value, which becomes an empty last
 * field in the CSV.
 */
#include "window/temperature_trend.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <limits>

#include "records/iso_time.h"

namespace tqm {

namespace {

// What versions before the elapsed column wrote.
const QByteArray kOldCsvHeader = QByteArrayLiteral("time,temperature_C");

// lower_bound passes the element first and upper_bound passes the searched value first, hence two
// comparators with opposite parameter order.
bool EarlierThan(const TrendSample& s, qint64 tick) {
    return s.tick < tick;
}

bool LaterThan(qint64 tick, const TrendSample& s) {
    return tick < s.tick;
}

}  // namespace

// "2026-10-25T02:30:00.250+01:00": local time and its offset at that instant.
QByteArray CsvStamp(qint64 ms) {
    return IsoTime(QDateTime::fromMSecsSinceEpoch(ms)).toLatin1();
}

// Milliseconds as seconds with three decimals, without a detour through floating point.
QByteArray CsvSeconds(qint64 ms) {
    // The padding keeps the fraction three digits wide: 3600007 gives "3600" and "007", where an
    // unpadded 7 would read as seven tenths. Expects ms >= 0, which the sorted ticks give
    // WriteCsv.
    return QByteArray::number(ms / 1000) + '.' +
           QByteArray::number(ms % 1000).rightJustified(3, '0');
}

const QByteArray TemperatureTrend::kCsvHeader = QByteArrayLiteral("time,elapsed_s,temperature_C");

void TemperatureTrend::Add(qint64 tick, qint64 ms, double celsius) {
    // Raising a late tick to the last one's keeps the deque sorted; equal ticks are allowed.
    if (!samples_.empty() && tick < samples_.back().tick)
        tick = samples_.back().tick;
    samples_.push_back({tick, ms, celsius});
    while (samples_.size() > max_)
        samples_.pop_front();
}

std::optional<TrendSample> TemperatureTrend::last() const {
    if (samples_.empty())
        return std::nullopt;
    return samples_.back();
}

std::pair<std::size_t, std::size_t> TemperatureTrend::range(qint64 from, qint64 to) const {
    const auto first = std::lower_bound(samples_.begin(), samples_.end(), from, EarlierThan);
    // Searching on from `first` keeps end >= first, even for a reversed span. Ticks 100, 200, 200,
    // 300 with the span 200 to 200 give [1, 3).
    const auto end = std::upper_bound(first, samples_.end(), to, LaterThan);
    return {std::size_t(first - samples_.begin()), std::size_t(end - samples_.begin())};
}

std::optional<TrendSample> TemperatureTrend::nearest(qint64 tick, qint64 from, qint64 to) const {
    const auto [first, end] = range(from, to);
    if (first == end)
        return std::nullopt;
    const auto begin = samples_.begin() + std::ptrdiff_t(first);
    const auto stop = samples_.begin() + std::ptrdiff_t(end);
    const auto after = std::lower_bound(begin, stop, tick, EarlierThan);
    // Every sample in the span lies before `tick`. The span is not empty here, so the one before
    // `stop` exists.
    if (after == stop)
        return *(after - 1);
    // The strict comparison gives a tie to the earlier sample: for 150 between 100 and 200, 50 <
    // 50 fails and 100 is returned. The result may be an error sample.
    if (after == begin || after->tick - tick < tick - (after - 1)->tick)
        return *after;
    return *(after - 1);
}

TrendStats TemperatureTrend::stats(qint64 from, qint64 to) const {
    TrendStats st;
    const auto [first, end] = range(from, to);
    double sum = 0;
    for (std::size_t i = first; i < end; ++i) {
        const TrendSample& s = samples_[i];
        if (s.isError()) {
            ++st.errors;
            continue;
        }
        if (st.count == 0) {
            st.min = st.max = s.celsius;
        } else {
            st.min = std::min(st.min, s.celsius);
            st.max = std::max(st.max, s.celsius);
        }
        sum += s.celsius;
        ++st.count;
    }
    // With no values in the span, min, max and mean stay 0, so a caller has to look at count
    // first.
    if (st.count > 0)
        st.mean = sum / st.count;
    return st;
}

std::vector<std::vector<QPointF>> TemperatureTrend::Decimate(qint64 from, qint64 to,
                                                             int buckets) const {
    std::vector<std::vector<QPointF>> runs;
    if (to < from || buckets < 1)
        return runs;
    const auto [first, end] = range(from, to);
    // Width of a bucket in milliseconds, at least one; the bucket of a sample is its offset
    // from `from` divided by it.
    const qint64 width = std::max<qint64>(1, (to - from) / buckets + 1);

    std::vector<QPointF> run;
    // Bucket numbers start at 0, so this value matches none and the first sample opens a bucket.
    qint64 bucket = std::numeric_limits<qint64>::min();
    const TrendSample* lo = nullptr;
    const TrendSample* hi = nullptr;
    const auto flushBucket = [&] {
        if (lo == nullptr)
            return;
        // Lowest and highest in the order they came, so the line runs through both.
        const TrendSample* a = lo->tick <= hi->tick ? lo : hi;
        const TrendSample* b = a == lo ? hi : lo;
        run.emplace_back(double(a->tick), a->celsius);
        if (b != a)
            run.emplace_back(double(b->tick), b->celsius);
        lo = hi = nullptr;
    };
    const auto endRun = [&] {
        flushBucket();
        if (!run.empty())
            runs.push_back(std::move(run));
        // A moved-from vector has an unspecified content; clearing it makes it fit for the next
        // run.
        run.clear();
    };
    for (std::size_t i = first; i < end; ++i) {
        const TrendSample& s = samples_[i];
        if (s.isError()) {
            endRun();
            continue;
        }
        // For 0 to 1000 in 10 buckets the width is 101, so tick 1000 falls into bucket 9; a width
        // of 100 would open an eleventh.
        const qint64 b = (s.tick - from) / width;
        if (b != bucket) {
            flushBucket();
            bucket = b;
        }
        // Also reached in the middle of a bucket after an error, since endRun has reset both
        // pointers: the rest of that bucket starts the new run.
        if (lo == nullptr) {
            lo = hi = &s;
        } else {
            if (s.celsius < lo->celsius)
                lo = &s;
            if (s.celsius > hi->celsius)
                hi = &s;
        }
    }
    endRun();
    return runs;
}

bool TemperatureTrend::WriteCsv(QIODevice& out, qint64 from, qint64 to) const {
    QByteArray text = kCsvHeader + "\r\n";
    const auto [first, end] = range(from, to);
    for (std::size_t i = first; i < end; ++i) {
        const TrendSample& s = samples_[i];
        text += CsvStamp(s.ms);
        text += ',';
        // Counted from the first row written, not the first sample stored, so each file starts at
        // 0.000.
        text += CsvSeconds(s.tick - samples_[first].tick);
        text += ',';
        if (!s.isError())
            text += QByteArray::number(s.celsius, 'f', 1);
        text += "\r\n";
        // Written out in pieces of about 64 KiB, so a long span is not held in memory as one text.
        if (text.size() > (1 << 16)) {
            if (out.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    return out.write(text) == text.size();
}

std::optional<std::vector<TrendSample>> TemperatureTrend::ReadCsv(QIODevice& in, int* badLine) {
    std::vector<TrendSample> samples;
    int lineNo = 0;
    bool withElapsed = true;
    const auto bad = [&] {
        if (badLine)
            *badLine = lineNo;
        return std::nullopt;
    };
    while (!in.atEnd()) {
        const QByteArray line = in.readLine().trimmed();
        ++lineNo;
        if (lineNo == 1) {
            if (line != kCsvHeader && line != kOldCsvHeader)
                return bad();
            withElapsed = line == kCsvHeader;
            continue;
        }
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() != (withElapsed ? 3 : 2))
            return bad();
        const QDateTime t =
            QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
        if (!t.isValid())
            return bad();
        TrendSample s;
        s.ms = t.toMSecsSinceEpoch();
        if (withElapsed) {
            bool ok = false;
            const double elapsed = fields[1].toDouble(&ok);
            if (!ok || !std::isfinite(elapsed) || elapsed < 0)
                return bad();
            // The first row's wall-clock stamp stands in for the monotonic origin. With a first
            // stamp of 1000000 ms, an elapsed 3600.007 gives tick 4600007, whatever that row's own
            // stamp says.
            const qint64 origin = samples.empty() ? s.ms : samples.front().ms;
            s.tick = origin + qRound64(elapsed * 1000);
        } else {
            s.tick = s.ms;
        }
        if (!samples.empty())
            s.tick = std::max(s.tick, samples.back().tick);
        // An empty field leaves celsius at its default NaN, which is a sensor error; a written
        // "nan" is refused below.
        if (!fields.back().isEmpty()) {
            bool ok = false;
            s.celsius = fields.back().toDouble(&ok);
            if (!ok || std::isnan(s.celsius))
                return bad();
        }
        samples.push_back(s);
    }
    if (lineNo == 0)
        return bad();
    return samples;
}

}  // namespace tqm
