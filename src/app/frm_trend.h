#pragma once

#include <QWidget>
#include <vector>

#include "config/temperature_trend.h"

class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QValueAxis;
class QChart;
class QChartView;

namespace tqm {

class Dialogs;
class FileDialogs;
class TrendFeed;

// The temperature trend window: every temperature the main window decodes, against time, with
// the last value and the min/max/mean of what is shown, a span to choose, pause, CSV and PNG,
// and 定时读取. Draws only when the feed asks (at most ten times a second) or the view
// changes, and never more points than two per column of the plot.
class frmTrend : public QWidget {
    Q_OBJECT
  public:
    frmTrend(TrendFeed& feed, FileDialogs& files, Dialogs& dialogs, QWidget* parent = nullptr);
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
    qint64 shownFrom() const { return from_; }
    qint64 shownTo() const { return to_; }
    int frames() const { return frames_; }
    QString statsText() const;
    QChartView* chartView() const { return view_; }

    bool SaveCsv(const QString& path, QString* error) const;
    bool SavePng(const QString& path) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Steps of the constructor.
    void MakeControls();
    void MakeChart();
    void LayOut();
    void ConnectControls();
    void AskSaveCsv();
    void AskSavePng();
    void SyncPolling();
    void ShowRuns(const std::vector<std::vector<QPointF>>& runs);

    TrendFeed& feed_;
    FileDialogs& files_;
    Dialogs& dialogs_;
    QComboBox* span_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QCheckBox* poll_ = nullptr;
    QSpinBox* pollSeconds_ = nullptr;
    QLabel* stats_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
    QPushButton* csv_ = nullptr;
    QPushButton* png_ = nullptr;
    std::vector<QLineSeries*> series_;
    qint64 from_ = 0;
    qint64 to_ = 0;
    qint64 wallOffset_ = 0;  // wall clock minus monotonic clock at the last frame
    int frames_ = 0;
    int redrawConn_ = 0;
    int pollingConn_ = 0;
};

}  // namespace tqm
