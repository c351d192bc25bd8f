/*
 * Keeps a bounded series of temperature samples and answers questions about a span of it. Add
 * keeps the times in order, which lets range find a span by binary search; stats, Decimate and
 * WriteCsv all work on the indices it returns. A sensor error travels through as NaN: it is
 * counted apart in stats, breaks the line in Decimate and becomes an empty field in the CSV, which
 * ReadCsv turns back into NaN.
 */
#include "config/temperature_trend.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace tqm {

namespace {

const QByteArray kCsvHeader = QByteArrayLiteral("time,temperature_C");

bool EarlierThan(const TrendSample& s, qint64 ms) {
    return s.ms < ms;
}

bool LaterThan(qint64 ms, const TrendSample& s) {
    return ms < s.ms;
}

}  // namespace

// The searches in range depend on times that never fall: after a sample at 5000, one stamped 4000
// is stored as 5000.
void TemperatureTrend::Add(qint64 ms, double celsius) {
    if (!samples_.empty() && ms < samples_.back().ms)
        ms = samples_.back().ms;
    samples_.push_back({ms, celsius});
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
    // Searching from first, not from the beginning, keeps end at or after first, so a span with to
    // before from comes out empty.
    const auto end = std::upper_bound(first, samples_.end(), to, LaterThan);
    return {std::size_t(first - samples_.begin()), std::size_t(end - samples_.begin())};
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
        // The first value seeds both extremes; starting from the default 0 would give a false
        // minimum for readings all above zero. Without values, min, max and mean stay 0 and count
        // tells them from real zeros.
        if (st.count == 0) {
            st.min = st.max = s.celsius;
        } else {
            st.min = std::min(st.min, s.celsius);
            st.max = std::max(st.max, s.celsius);
        }
        sum += s.celsius;
        ++st.count;
    }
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
    // Offsets from `from` are never negative, so this start value matches no bucket.
    qint64 bucket = std::numeric_limits<qint64>::min();
    const TrendSample* lo = nullptr;
    const TrendSample* hi = nullptr;
    const auto flushBucket = [&] {
        if (lo == nullptr)
            return;
        // Lowest and highest in the order they came, so the line runs through both.
        const TrendSample* a = lo->ms <= hi->ms ? lo : hi;
        const TrendSample* b = a == lo ? hi : lo;
        run.emplace_back(double(a->ms), a->celsius);
        if (b != a)
            run.emplace_back(double(b->ms), b->celsius);
        lo = hi = nullptr;
    };
    const auto endRun = [&] {
        flushBucket();
        if (!run.empty())
            runs.push_back(std::move(run));
        // A moved-from vector has no promised content; clearing makes it fit for the next run.
        run.clear();
    };
    for (std::size_t i = first; i < end; ++i) {
        const TrendSample& s = samples_[i];
        if (s.isError()) {
            endRun();
            continue;
        }
        // For 0 to 999 in 10 buckets the width is 99 + 1 = 100, so a sample at 999 falls in bucket
        // 9. A width of 99 would put it in an eleventh.
        const qint64 b = (s.ms - from) / width;
        if (b != bucket) {
            flushBucket();
            bucket = b;
        }
        // Also null after an error in mid-bucket: the bucket number is unchanged, but the new run
        // starts its own pair.
        if (lo == nullptr) {
            lo = hi = &s;
        } else {
            if (s.celsius < lo->celsius)
                lo = &s;
            if (s.celsius > hi->celsius)
                hi = &s;
        }
    }
    // No error follows the last run, so it is closed here.
    endRun();
    return runs;
}

bool TemperatureTrend::WriteCsv(QIODevice& out, qint64 from, qint64 to) const {
    QByteArray text = kCsvHeader + "\r\n";
    const auto [first, end] = range(from, to);
    for (std::size_t i = first; i < end; ++i) {
        const TrendSample& s = samples_[i];
        text += QDateTime::fromMSecsSinceEpoch(s.ms).toString(Qt::ISODateWithMs).toLatin1();
        text += ',';
        if (!s.isError())
            text += QByteArray::number(s.celsius, 'f', 1);
        text += "\r\n";
        // Written out in pieces of about 64 KiB to bound memory. On failure, earlier pieces are
        // already in the output.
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
    const auto bad = [&] {
        if (badLine)
            *badLine = lineNo;
        return std::nullopt;
    };
    while (!in.atEnd()) {
        const QByteArray line = in.readLine().trimmed();
        // Blank lines count too, so the reported number matches the file; empty input reports 0.
        ++lineNo;
        if (lineNo == 1) {
            if (line != kCsvHeader)
                return bad();
            continue;
        }
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() != 2)
            return bad();
        const QDateTime t =
            QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
        if (!t.isValid())
            return bad();
        TrendSample s;
        s.ms = t.toMSecsSinceEpoch();
        // An empty field leaves the default NaN, a sensor error. A field spelling out "nan" is
        // refused below.
        if (!fields[1].isEmpty()) {
            bool ok = false;
            s.celsius = fields[1].toDouble(&ok);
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
