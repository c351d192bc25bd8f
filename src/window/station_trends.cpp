/*
 * Holds one temperature series per station and carries the set to and from CSV; it also reads and
 * writes the typed station list. The order of series_ is shared by everything here: it gives the
 * column order in WriteCsv and settles ties between samples, and ReadCsv sets it from the header
 * through Keep before it adds samples. A file whose header names no station goes to the
 * one-station reader and comes back as station 0.
 */
#include "window/station_trends.h"

#include <QBuffer>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace tqm {

namespace {

constexpr int kFirstStation = 1;
constexpr int kLastStation = 247;  // the highest unicast address of Modbus

QByteArray ColumnName(std::uint8_t station) {
    return "station_" + QByteArray::number(station) + "_C";
}

// The station a column header names, or nullopt.
std::optional<std::uint8_t> ColumnStation(const QByteArray& name) {
    if (!name.startsWith("station_") || !name.endsWith("_C"))
        return std::nullopt;
    bool ok = false;
    // The prefix is 8 characters and the suffix 2, so "station_12_C" (12 long) gives mid(8, 2),
    // "12". In "station_C" both share the underscore: what is left is "C", which fails as a
    // number.
    const int s = name.mid(8, name.size() - 10).toInt(&ok);
    if (!ok || s < kFirstStation || s > kLastStation)
        return std::nullopt;
    return std::uint8_t(s);
}

// One spelling for writer and reader, so that an error cell is recognised before it is tried as a
// number.
const QByteArray kErrorText = QByteArrayLiteral("error");

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseStationList(const QString& text) {
    std::vector<std::uint8_t> out;
    std::set<int> seen;
    static const QRegularExpression separators(QStringLiteral("[,，;；\\s]+"));
    // Three digits at most keep toInt from overflowing; "0" and "999" match here and are turned
    // away by the range check. Blanks separate, so "3 - 6" falls apart into "3", "-" and "6" and
    // fails on the dash.
    static const QRegularExpression run(QStringLiteral("^(\\d{1,3})(?:-(\\d{1,3}))?$"));
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = run.match(part);
        if (!m.hasMatch())
            return std::nullopt;
        const int first = m.captured(1).toInt();
        const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
        if (first < kFirstStation || last > kLastStation || last < first)
            return std::nullopt;
        // "3-6,9" gives 3, 4, 5, 6, 9; "3-6,5" fails when 5 comes up the second time.
        for (int s = first; s <= last; ++s) {
            if (!seen.insert(s).second)
                return std::nullopt;
            out.push_back(std::uint8_t(s));
        }
    }
    return out;
}

QString StationListText(const std::vector<std::uint8_t>& stations) {
    QStringList parts;
    for (const std::uint8_t s : stations)
        parts << QString::number(s);
    return parts.join(QLatin1Char(','));
}

TemperatureTrend& StationTrends::at(std::uint8_t station) {
    for (Series& s : series_) {
        if (s.station == station)
            return s.trend;
    }
    // Adding may move the whole vector, so a reference or pointer got earlier from at or find must
    // not be used after a call that adds a station.
    series_.push_back({station, TemperatureTrend()});
    return series_.back().trend;
}

const TemperatureTrend* StationTrends::find(std::uint8_t station) const {
    for (const Series& s : series_) {
        if (s.station == station)
            return &s.trend;
    }
    return nullptr;
}

// Expects a station once in the list, as ParseStationList and ReadCsv ensure: a second mention
// would find the series already moved from.
void StationTrends::Keep(const std::vector<std::uint8_t>& stations) {
    std::vector<Series> kept;
    kept.reserve(stations.size());
    for (const std::uint8_t station : stations) {
        const auto old = std::find_if(series_.begin(), series_.end(),
                                      [station](const Series& s) { return s.station == station; });
        if (old != series_.end())
            kept.push_back(std::move(*old));
        else
            kept.push_back({station, TemperatureTrend()});
    }
    series_ = std::move(kept);
}

// Drops the samples but keeps the stations and their order, so the columns stay.
void StationTrends::Clear() {
    for (Series& s : series_)
        s.trend.Clear();
}

bool StationTrends::WriteCsv(QIODevice& out, qint64 from, qint64 to) const {
    QByteArray text = "time,elapsed_s";
    for (const Series& s : series_)
        text += ',' + ColumnName(s.station);
    text += "\r\n";
    // A cursor per series; each row takes the earliest sample of them all.
    std::vector<std::pair<std::size_t, std::size_t>> cursors;
    for (const Series& s : series_)
        cursors.push_back(s.trend.range(from, to));
    std::optional<qint64> origin;
    for (;;) {
        std::size_t next = series_.size();
        for (std::size_t i = 0; i < series_.size(); ++i) {
            // The pair is a half-open range of sample indexes; a series whose two ends meet has
            // nothing left to give.
            const auto [pos, end] = cursors[i];
            if (pos == end)
                continue;
            // The strict comparison leaves a tie with the earlier series. With ticks 100, 300 in
            // the first and 100, 200 in the second, the rows are first 100, second 100, second
            // 200, first 300.
            if (next == series_.size() ||
                series_[i].trend.at(pos).tick < series_[next].trend.at(cursors[next].first).tick)
                next = i;
        }
        if (next == series_.size())
            break;
        const TrendSample& s = series_[next].trend.at(cursors[next].first++);
        if (!origin)
            origin = s.tick;
        text += CsvStamp(s.ms);
        text += ',';
        text += CsvSeconds(s.tick - *origin);
        for (std::size_t i = 0; i < series_.size(); ++i) {
            text += ',';
            if (i == next)
                text += s.isError() ? kErrorText : QByteArray::number(s.celsius, 'f', 1);
        }
        text += "\r\n";
        // Written out in pieces of about 64 KiB so that a long trend is not held in memory as one
        // text. A short write counts as a failure.
        if (text.size() > (1 << 16)) {
            if (out.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    return out.write(text) == text.size();
}

std::optional<StationTrends> StationTrends::ReadCsv(QIODevice& in, int* badLine) {
    int lineNo = 0;
    const auto bad = [&] {
        if (badLine)
            *badLine = lineNo;
        return std::nullopt;
    };
    if (in.atEnd())
        return bad();
    const QByteArray header = in.readLine();
    ++lineNo;
    const QList<QByteArray> names = header.trimmed().split(',');
    if (names.size() < 3 || names[0] != "time" || names[1] != "elapsed_s" ||
        !ColumnStation(names[2])) {
        // A one-station file, or none of ours: the one-station reader says which.
        QBuffer whole;
        // The header has already been taken from the device, so it is put back in front for the
        // other reader to see the file from its first line.
        whole.setData(header + in.readAll());
        whole.open(QIODevice::ReadOnly);
        const auto samples = TemperatureTrend::ReadCsv(whole, badLine);
        if (!samples)
            return std::nullopt;
        StationTrends one;
        TemperatureTrend& t = one.at(0);
        for (const TrendSample& s : *samples)
            t.Add(s.tick, s.ms, s.celsius);
        return one;
    }
    StationTrends out;
    std::vector<std::uint8_t> stations;
    for (int i = 2; i < names.size(); ++i) {
        const auto s = ColumnStation(names[i]);
        // Two columns of one station would pour into the same series, so a repeated header is
        // refused.
        if (!s || std::find(stations.begin(), stations.end(), *s) != stations.end())
            return bad();
        stations.push_back(*s);
    }
    out.Keep(stations);
    std::optional<qint64> originMs;
    qint64 lastTick = 0;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(',');
        // Trimming takes off the line end but not commas, so a row whose last columns are empty
        // still has its full number of fields.
        if (fields.size() != names.size())
            return bad();
        const QDateTime t =
            QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
        if (!t.isValid())
            return bad();
        bool ok = false;
        const double elapsed = fields[1].toDouble(&ok);
        if (!ok || !std::isfinite(elapsed) || elapsed < 0)
            return bad();
        TrendSample s;
        s.ms = t.toMSecsSinceEpoch();
        if (!originMs)
            originMs = s.ms;
        // The monotonic clock is rebuilt from the first row's wall clock plus elapsed time: an
        // origin of 1000000 ms and 2.5 s give 1002500. Taking the larger of this and the last tick
        // keeps the series from running backwards.
        s.tick = std::max(*originMs + qRound64(elapsed * 1000), lastTick);
        int column = -1;
        for (int i = 2; i < fields.size(); ++i) {
            if (fields[i].isEmpty())
                continue;
            if (column >= 0)
                return bad();
            column = i;
        }
        if (column < 0)
            return bad();
        // For an error cell celsius keeps the value a new TrendSample starts with.
        if (fields[column] != kErrorText) {
            s.celsius = fields[column].toDouble(&ok);
            if (!ok || !std::isfinite(s.celsius))
                return bad();
        }
        lastTick = s.tick;
        // Columns 0 and 1 are the times, so column 2 is stations[0]. Keep has already made the
        // series, so at adds none here.
        out.at(stations[std::size_t(column - 2)]).Add(s.tick, s.ms, s.celsius);
    }
    return out;
}

}  // namespace tqm
