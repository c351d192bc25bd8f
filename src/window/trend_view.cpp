/*
 * Picks the samples to show, a CSV file's or the feed's live ones, and works them into frames,
 * texts, saved files and titles. Compute is the centre: it takes the series from shownSeries,
 * settles the span (held, or following the newest time) and keeps the result in frame_. The
 * pointer's readout, CSV saving, the picture's title and the suggested file name all read that
 * kept frame, so they match the chart drawn last and need a Compute before them. While a file is
 * open it replaces the live series everywhere, and following resumes whenever the data shown
 * changes.
 */
#include "window/trend_view.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bus/station_stats.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"
#include "window/save_report.h"
#include "window/trend_feed.h"

namespace tqm {

namespace {

constexpr qint64 kMinute = qint64(60) * 1000;

// The texts are the trend window's: they keep its translations.
QString Tr(const char* text) {
    return QCoreApplication::translate("tqm::frmTrend", text);
}

QString CelsiusText(double v) {
    return QString::number(v, 'f', 1) + QStringLiteral(" °C");
}

// Microseconds as milliseconds with one decimal: 1234 gives "1.2".
QString Milliseconds(std::uint64_t us) {
    return QString::number(double(us) / 1000.0, 'f', 1);
}

// A station that never answered has no turnaround to show.
QString Turnaround(const StationStats& st, std::uint64_t us) {
    return st.answers > 0 ? Milliseconds(us) : QStringLiteral("—");
}

// An error sample has no number (its value is NaN), so it gets a word instead of a formatted
// value.
QString SampleText(const TrendSample& s) {
    return s.isError() ? Tr("错误") : CelsiusText(s.celsius);
}

}  // namespace

// Only references are kept: the feed and both dialog objects must outlive the view.
TrendView::TrendView(TrendFeed& feed, FileDialogs& files, Dialogs& dialogs)
    : feed_(feed), files_(files), dialogs_(dialogs) {}

// The order is shared with spanNames() and kAllSpans: a span added here needs its name at the same
// place, and 0 must stay at index kAllSpans.
const std::vector<qint64>& TrendView::spans() {
    static const std::vector<qint64> s = {kMinute, 10 * kMinute, 60 * kMinute, 0};
    return s;
}

QStringList TrendView::spanNames() {
    return {Tr("1 分钟"), Tr("10 分钟"), Tr("1 小时"), Tr("全部")};
}

// Clamping keeps spans()[spanIndex_] in Compute within bounds. Picking a span also drops a zoom or
// pan, which would otherwise go on hiding the choice.
void TrendView::setSpanIndex(int index) {
    spanIndex_ = std::clamp(index, 0, kAllSpans);
    held_.reset();
}

// One series only: a file's first, or the feed's address box series even when stations are listed.
// It relies on an open file holding at least one series.
const TemperatureTrend& TrendView::shownTrend() const {
    return file_ ? file_->series().front().trend : feed_.model();
}

// The pointers lead into file_ or the feed, so use the result at once and don't keep it past a
// change of file or of the station list.
std::vector<TrendView::Shown> TrendView::shownSeries() const {
    std::vector<Shown> out;
    if (file_) {
        for (const StationTrends::Series& s : file_->series())
            out.push_back({s.station, &s.trend});
    } else if (feed_.stations().empty()) {
        // Station 0 marks a series without a station number; Compute, ReadoutAt and pngTitle leave
        // the station out of their texts for it.
        out.push_back({0, &feed_.model()});
    } else {
        for (const StationTrends::Series& s : feed_.stationTrends().series())
            out.push_back({s.station, &s.trend});
    }
    return out;
}

QString TrendView::windowTitle() const {
    return file_ ? Tr("温度曲线 - %1").arg(fileName_) : Tr("温度曲线");
}

bool TrendView::ApplyStations(const QString& text, QString* shownText) {
    const auto stations = ParseStationList(text);
    if (!stations) {
        dialogs_.Show(Dialogs::Icon::Warning, Tr("请输入有效的站号, 例如 1,7,9 或 1-5"));
        if (shownText)
            *shownText = StationListText(feed_.stations());
        return false;
    }
    // An unchanged list is left alone, so confirming the same text again does not throw away a
    // zoom or pan.
    if (*stations != feed_.stations()) {
        feed_.setStations(*stations);
        Follow();
    }
    return true;
}

// The pause flag is not consulted here: each call moves a following view on to the present, so
// holding the picture still is up to the caller.
const TrendFrame& TrendView::Compute(int columns) {
    const std::vector<Shown> series = shownSeries();
    TrendFrame f;
    // The latest sample of them all places the end of the span.
    std::optional<TrendSample> last;
    for (const Shown& sh : series) {
        const auto l = sh.trend->last();
        if (l && (!last || l->tick >= last->tick))
            last = l;
    }
    qint64 end = 0;
    if (file_) {
        // A file's axis reads its own stamps, as its last row has them.
        end = last ? last->tick : 0;
        // With a last row at tick 5000 stamped 1005000 ms, the offset is 1000000 and tick 4000
        // reads as 1004000 ms on the axis.
        f.wallOffset = last ? last->ms - last->tick : 0;
    } else {
        // The curve is placed by the monotonic clock; the axis reads it on the wall clock as
        // it is now.
        end = std::max(feed_.nowTick(), last ? last->tick : 0);
        // Taken afresh for each frame, so after a change of the system time the whole axis shifts
        // while the samples keep their places.
        f.wallOffset = feed_.now() - feed_.nowTick();
    }
    if (held_) {
        f.span = *held_;
    } else {
        const qint64 span = spans()[std::size_t(spanIndex_)];
        // Used by 全部 when no series has a sample yet: the plot then shows the last minute.
        qint64 first = end - kMinute;
        bool any = false;
        for (const Shown& sh : series) {
            if (!sh.trend->empty()) {
                first = any ? std::min(first, sh.trend->at(0).tick) : sh.trend->at(0).tick;
                any = true;
            }
        }
        f.span.to = end;
        // With 10 minutes chosen and the end at tick 900000, the span starts at 300000; for 全部 it
        // starts at the oldest sample of all series.
        f.span.from = span > 0 ? end - span : first;
        // A lone sample at the end would give 全部 a width of zero; one second keeps the span usable
        // as an axis.
        if (f.span.to <= f.span.from)
            f.span.to = f.span.from + 1000;
    }

    TrendStats st;
    double sum = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
        f.lines.push_back(
            {series[i].station, series[i].trend->Decimate(f.span.from, f.span.to, columns)});
        const TrendStats one = series[i].trend->stats(f.span.from, f.span.to);
        if (one.count > 0) {
            // While st.count is 0 there is no earlier minimum or maximum to compare with, so the
            // first series with values sets them. The count must therefore be raised after these
            // two lines.
            st.min = st.count > 0 ? std::min(st.min, one.min) : one.min;
            st.max = st.count > 0 ? std::max(st.max, one.max) : one.max;
            st.count += one.count;
            // Weighted by count, so that each sample weighs the same: 2 samples averaging 20 and 6
            // averaging 24 give 184 / 8 = 23, not 22.
            sum += one.mean * one.count;
        }
        // Outside the count test, because a stretch holding nothing but errors must still report
        // them.
        st.errors += one.errors;
        if (series[i].station != 0)
            f.legend.emplace_back(series[i].station, i);
    }
    if (st.count > 0) {
        st.mean = sum / st.count;
        // Half a degree above and below, so a steady value is not a line on the frame.
        f.valueRange.emplace(std::floor(st.min - 0.5), std::ceil(st.max + 0.5));
    }
    f.timeFormat = f.span.width() > kMinute * 60 * 24 ? QStringLiteral("MM-dd hh:mm")
                                                      : QStringLiteral("hh:mm:ss");

    QString text = Tr("最新: ");
    const auto lastText = [](const std::optional<TrendSample>& l) {
        return l ? SampleText(*l) : QStringLiteral("—");
    };
    if (series.size() == 1 && series[0].station == 0) {
        text += lastText(last);
    } else {
        QStringList each;
        for (const Shown& sh : series)
            each << Tr("站 %1: %2").arg(sh.station).arg(lastText(sh.trend->last()));
        text += each.join(QStringLiteral("  "));
    }
    if (st.count > 0)
        text += QStringLiteral("    ") +
                Tr("最小: %1    最大: %2    平均: %3")
                    .arg(CelsiusText(st.min), CelsiusText(st.max),
                         QString::number(st.mean, 'f', 2) + QStringLiteral(" °C"));
    if (st.errors > 0)
        text += QStringLiteral("    ") + Tr("错误: %1 次").arg(st.errors);
    f.stats = text;
    f.statistics = StatisticsRows();
    frame_ = std::move(f);
    return frame_;
}

// The counters belong to the live feed's reads, so a file has no rows. A listed station without a
// record gets a row of zeros.
std::vector<QStringList> TrendView::StatisticsRows() const {
    std::vector<QStringList> rows;
    if (file_)
        return rows;
    for (const std::uint8_t station : feed_.stations()) {
        const auto found = feed_.stationStats().all().find(station);
        const StationStats st =
            found != feed_.stationStats().all().end() ? found->second : StationStats{};
        rows.push_back({QString::number(station), QString::number(st.requests),
                        QString::number(st.answers), QString::number(st.timeouts),
                        QString::number(st.crcErrors), QString::number(st.exceptions),
                        Turnaround(st, st.MedianTurnaroundUs()),
                        Turnaround(st, st.WorstTurnaroundUs())});
    }
    return rows;
}

QString TrendView::ReadoutAt(qint64 tick) const {
    // The nearest sample of every series shown; of two as near, the first station's.
    std::optional<TrendSample> s;
    std::uint8_t station = 0;
    const TrendSpan span = frame_.span;
    for (const Shown& sh : shownSeries()) {
        const auto near = sh.trend->nearest(tick, span.from, span.to);
        // The strict comparison keeps the earlier series when two samples are equally near.
        if (near && (!s || std::llabs(near->tick - tick) < std::llabs(s->tick - tick))) {
            s = near;
            station = sh.station;
        }
    }
    if (!s)
        return QString();
    const QString value = SampleText(*s);
    // The time is the sample's own stamp, not its tick plus the frame's offset, so it can differ
    // from the axis if the system time was changed since.
    return Tr("光标: %1    %2")
        .arg(QDateTime::fromMSecsSinceEpoch(s->ms).toString(
                 QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
             station == 0 ? value : Tr("站 %1: %2").arg(station).arg(value));
}

void TrendView::ClearCurve() {
    feed_.model().Clear();
    feed_.ClearStations();
    Follow();
}

bool TrendView::OpenCsv(const QString& path, QString* error) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    int badLine = 0;
    auto trends = StationTrends::ReadCsv(in, &badLine);
    if (!trends) {
        if (error)
            *error =
                badLine == 0 ? Tr("文件是空的") : Tr("第 %1 行不是温度曲线的数据").arg(badLine);
        return false;
    }
    // Nothing of the view is touched before this point: a file that fails to open or parse leaves
    // the earlier curve on show.
    file_ = std::move(*trends);
    fileName_ = QFileInfo(path).fileName();
    // The whole file, whatever span the live curve had.
    spanIndex_ = kAllSpans;
    Follow();
    return true;
}

// The span index stays as it is, so after OpenCsv the live curve comes back showing 全部 unless
// another span was picked meanwhile.
void TrendView::ShowLive() {
    file_.reset();
    fileName_.clear();
    Follow();
}

// Writes just the span drawn last, not the whole history. QSaveFile puts the data in place only on
// commit, so a failed save leaves an existing file at that path as it was.
bool TrendView::SaveCsv(const QString& path, QString* error) const {
    QSaveFile out(path);
    // One series is written in the one-station form files have always had; several with a
    // column per station.
    const std::vector<Shown> series = shownSeries();
    const StationTrends& several = file_ ? *file_ : feed_.stationTrends();
    const TrendSpan span = frame_.span;
    bool written = out.open(QIODevice::WriteOnly);
    if (written)
        written = series.size() == 1 ? series.front().trend->WriteCsv(out, span.from, span.to)
                                     : several.WriteCsv(out, span.from, span.to);
    if (!written || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

QString TrendView::pngTitle() const {
    const TrendSpan span = frame_.span;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(span.from + frame_.wallOffset);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(span.to + frame_.wallOffset);
    // The end repeats the date only when the span crosses midnight.
    const QString toFormat = from.date() == to.date() ? QStringLiteral("hh:mm:ss")
                                                      : QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QString title = Tr("温度曲线") + QLatin1Char(' ') +
                    from.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" – ") +
                    to.toString(toFormat);
    QStringList stations;
    for (const Shown& s : shownSeries()) {
        if (s.station != 0)
            stations << Tr("站 %1").arg(s.station);
    }
    if (!stations.isEmpty())
        title += QStringLiteral(", ") + stations.join(QStringLiteral(", "));
    return title;
}

// Named after the end of the span shown rather than the moment of saving; the time has no colons,
// which Windows does not accept in file names.
QString TrendView::SuggestedPath(const QString& suffix) const {
    return QDir::homePath() + QStringLiteral("/tqm8lk-") +
           QDateTime::fromMSecsSinceEpoch(frame_.span.to + frame_.wallOffset)
               .toString(QStringLiteral("yyyy-MM-dd-hhmmss")) +
           suffix;
}

void TrendView::AskSaveCsv() {
    const QString path = files_.SaveFileName(Tr("保存为CSV"), SuggestedPath(QStringLiteral(".csv")),
                                             Tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    const bool ok = SaveCsv(path, &error);
    ReportSave(dialogs_, ok, Tr("温度曲线 CSV"), path, error);
}

// False after a failure means no new file was taken; one opened earlier is still shown.
bool TrendView::AskOpenCsv() {
    const QString path =
        files_.OpenFileName(Tr("打开CSV"), QDir::homePath(), Tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (OpenCsv(path, &error))
        return true;
    dialogs_.Show(Dialogs::Icon::Warning, Tr("打开失败!") + QStringLiteral("\r\n") +
                                              QDir::toNativeSeparators(path) +
                                              QStringLiteral("\r\n") + error);
    return false;
}

}  // namespace tqm
