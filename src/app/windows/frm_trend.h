#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "window/trend_view.h"

class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineEdit;
class QTableWidget;
class QPushButton;
class QSpinBox;
class QValueAxis;
class QChart;
class QChartView;

namespace tqm {

class TrendCurveItem;
class TrendFeed;

// The temperature trend window: every temperature the main window decodes, against time, with
// the last value and the min/max/mean of what is shown, a span to choose, pause, CSV and PNG,
// 清除曲线, 打开CSV… (a saved file shown instead of the live samples until 实时曲线), and
// 定时读取. The wheel zooms the time axis about the pointer, a drag pans it, a double click or
// a span picked returns to following the span; the value under the pointer is read out.
// Draws only when the feed asks (at most ten times a second) or the view changes, and never
// more points than two per column of the plot. Closing the window stops 定时读取. What a frame
// shows is worked out by the headless view (TrendView); this widget draws it and forwards the
// user's actions.
//
// 站号 lists the stations to watch on the line (e.g. "1,7,9"; empty: the main window's address
// box, one series as ever): each gets its own line, colour and legend entry, and a row of
// statistics (reads, answers, time-outs, CRC errors, exceptions, turnaround median and worst);
// 连续 reads as fast as the line allows instead of one round per interval.
class frmTrend : public QWidget {
    Q_OBJECT
  public:
    frmTrend(TrendView& view, QWidget* parent = nullptr);
    ~frmTrend() override;

    // The spans offered, in milliseconds; 0 is "all".
    static const std::vector<qint64>& spans();
    void setSpanIndex(int index);
    void setPaused(bool on);
    bool paused() const;
    // Draws now (what the feed's throttled Redraw calls).
    void Redraw();
    // The span [from, to] drawn last, on the monotonic clock of the samples, and how many
    // frames have been drawn.
    qint64 shownFrom() const { return view_.shown().from; }
    qint64 shownTo() const { return view_.shown().to; }
    // Whether the view was zoomed or panned away from following the span.
    bool held() const { return view_.held(); }
    int frames() const { return frames_; }
    QString statsText() const;
    QString readoutText() const;
    QChartView* chartView() const { return chartView_; }
    const TrendCurveItem& curve() const { return *curve_; }
    // The lines drawn, one per series shown (the first is curve()).
    std::size_t curveCount() const { return shownCount_; }
    const TrendCurveItem& stationCurve(std::size_t i) const { return *curves_.at(i); }
    QString legendText() const;
    // The statistics table's cell (row: station in the list's order), as shown.
    QString statisticsCell(int row, int column) const;
    int statisticsRows() const;
    // The samples shown: a file opened, else the live ones.
    const TemperatureTrend& shownTrend() const { return view_.shownTrend(); }
    bool showingFile() const { return view_.showingFile(); }

    bool SaveCsv(const QString& path, QString* error) const { return view_.SaveCsv(path, error); }
    // The picture of the chart under a title line (pngTitle) that says what it shows.
    bool SavePng(const QString& path) const;
    QString pngTitle() const { return view_.pngTitle(); }
    bool OpenCsv(const QString& path, QString* error);
    void ShowLive();
    void ClearCurve();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Steps of the constructor.
    void MakeControls();
    void MakeChart();
    void LayOut();
    void ConnectControls();
    void AskSavePng();
    void SyncPolling();
    // Takes the station list typed; false (and a message) when it cannot be read.
    bool ApplyStations();
    void ShowStatistics(const TrendFrame& frame);
    void SyncSource();
    void Follow();
    void Hold(TrendSpan span);
    void ShowReadout(const QPoint& viewPos);
    // The pointer's position in chart coordinates; whether it is over the plot.
    bool OnPlot(const QPoint& viewPos, QPointF* chartPos) const;

    TrendView& view_;
    TrendFeed& feed_;
    QComboBox* span_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QCheckBox* poll_ = nullptr;
    QSpinBox* pollSeconds_ = nullptr;
    QLineEdit* stations_ = nullptr;
    QCheckBox* continuous_ = nullptr;
    QLabel* legend_ = nullptr;
    QTableWidget* statistics_ = nullptr;
    std::vector<TrendCurveItem*> curves_;  // curve_ first, then one more per further series
    std::size_t shownCount_ = 1;
    QLabel* stats_ = nullptr;
    QLabel* readout_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
    TrendCurveItem* curve_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* live_ = nullptr;
    QPushButton* csv_ = nullptr;
    QPushButton* png_ = nullptr;
    // A drag in progress: where it started (chart x) and the span then.
    std::optional<std::pair<qreal, TrendSpan>> drag_;
    int frames_ = 0;
    int redrawConn_ = 0;
    int pollingConn_ = 0;
};

}  // namespace tqm
