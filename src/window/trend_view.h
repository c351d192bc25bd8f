#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "window/station_trends.h"
#include "window/temperature_trend.h"
#include "window/trend_span.h"

namespace tqm {

class Dialogs;
class FileDialogs;
class TrendFeed;

// One frame of the trend window, as the view works it out: the span, where it sits on the wall
// clock, the runs of every line (decimated to the plot's columns), the value range to show and
// the texts beside the chart. The widget only draws it.
struct TrendFrame {
    struct Line {
        std::uint8_t station = 0;  // 0: the one series of the address box, or of a file
        std::vector<std::vector<QPointF>> runs;
    };
    TrendSpan span;
    qint64 wallOffset = 0;  // wall clock minus monotonic clock of what is shown
    std::vector<Line> lines;
    // The range of the value axis before the axis rounds it; none: no value in the span.
    std::optional<std::pair<double, double>> valueRange;
    QString timeFormat;  // of the time axis
    QString stats;       // "最新: … 最小: … 最大: … 平均: …"
    // The legend, one entry a station (empty for one series): station and its line's number.
    std::vector<std::pair<std::uint8_t, std::size_t>> legend;
    // The statistics table, a row per station watched (empty when none is listed).
    std::vector<QStringList> statistics;
};

// The trend window without widgets: the span chosen, followed or held (zoomed, panned), pause,
// a saved file shown instead of the live samples, and everything a frame shows — spans,
// statistics, the readout under the pointer, the picture's title, the files' names. Built and
// owned by the main window's logic beside the feed it shows; the trend window (src/app) shows
// its frames and forwards the user's actions to it.
class TrendView {
  public:
    TrendView(TrendFeed& feed, FileDialogs& files, Dialogs& dialogs);
    TrendView(const TrendView&) = delete;
    TrendView& operator=(const TrendView&) = delete;

    TrendFeed& feed() { return feed_; }
    const TrendFeed& feed() const { return feed_; }

    // The spans offered, in milliseconds; 0 is "all".
    static const std::vector<qint64>& spans();
    static constexpr int kAllSpans = 3;  // index of 全部
    static constexpr int kDefaultSpan = 1;
    // The span's names as the list shows them, in the order of spans().
    static QStringList spanNames();
    int spanIndex() const { return spanIndex_; }
    void setSpanIndex(int index);
    bool paused() const { return paused_; }
    void setPaused(bool on) { paused_ = on; }

    // Back to following the span (a double click, a span picked), or held at `span` (a zoom
    // or a pan).
    void Follow() { held_.reset(); }
    void Hold(TrendSpan span) { held_ = span; }
    bool held() const { return held_.has_value(); }
    // The span drawn last.
    TrendSpan shown() const { return frame_.span; }
    const TrendFrame& frame() const { return frame_; }
    // Works out the frame for a plot `columns` pixels wide (at most two points a column).
    const TrendFrame& Compute(int columns);

    // The samples shown: a file opened, else the live ones.
    const TemperatureTrend& shownTrend() const;
    struct Shown {
        std::uint8_t station = 0;
        const TemperatureTrend* trend = nullptr;
    };
    std::vector<Shown> shownSeries() const;
    bool showingFile() const { return file_.has_value(); }
    QString windowTitle() const;

    // Takes the station list typed; false (and a message) when it cannot be read, with the
    // text the box is to show again.
    bool ApplyStations(const QString& text, QString* shownText);
    // The readout for the pointer over the plot at `tick`; empty when no sample is near.
    QString ReadoutAt(qint64 tick) const;

    bool SaveCsv(const QString& path, QString* error) const;
    // Shows the samples of a CSV file the window saved (or an earlier version did), the whole
    // file; false and the reason when it cannot be read.
    bool OpenCsv(const QString& path, QString* error);
    void ShowLive();
    void ClearCurve();
    // "温度曲线 2027-01-03 14:00:00 – 14:10:00, 站 1, 站 7": the date and time span shown and,
    // watching several, the stations.
    QString pngTitle() const;
    QString SuggestedPath(const QString& suffix) const;
    // What the CSV buttons do: ask for a path, save or open, and say how it went. AskOpenCsv
    // returns whether a file is now shown.
    void AskSaveCsv();
    bool AskOpenCsv();
    FileDialogs& files() { return files_; }
    Dialogs& dialogs() { return dialogs_; }

  private:
    std::vector<QStringList> StatisticsRows() const;

    TrendFeed& feed_;
    FileDialogs& files_;
    Dialogs& dialogs_;
    int spanIndex_ = kDefaultSpan;
    bool paused_ = false;
    std::optional<StationTrends> file_;
    QString fileName_;
    std::optional<TrendSpan> held_;
    TrendFrame frame_;
};

}  // namespace tqm
