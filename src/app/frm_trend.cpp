/*
 * Draws temperature samples as curves over time, live from the trend feed or from an opened CSV
 * file, with statistics, a cursor readout, zooming, panning and saving. Redraw is the centre: it
 * takes the series from shownSeries, settles the span, thins each series to the plot's width and
 * refreshes axes, legend and labels. file_ decides between file and live data, and held_ between a
 * zoomed or panned span and the one picked in the box; Follow clears held_, Hold sets it, and both
 * redraw. The readout and the saved files use shown_ as the last Redraw left it.
 */
#include "app/frm_trend.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/trend_curve_item.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"
#include "window/save_report.h"
#include "window/trend_feed.h"

namespace tqm {

namespace {

constexpr qint64 kMinute = qint64(60) * 1000;
constexpr int kAllSpans = 3;  // index of 全部
// One notch of the wheel (120 eighths of a degree) shows this much of the span.
constexpr double kZoomPerNotch = 0.8;
constexpr double kNotch = 120.0;

QString Celsius(double v) {
    return QString::number(v, 'f', 1) + QStringLiteral(" °C");
}

// The lines of several stations, in the order listed: the first is the one-station curve's
// colour, the others far enough apart to be told at a glance.
QColor StationColour(std::size_t i) {
    static const QColor colours[] = {
        QColor(0x20, 0x9f, 0xdf), QColor(0xd9, 0x5f, 0x02), QColor(0x1b, 0x9e, 0x77),
        QColor(0x75, 0x70, 0xb3), QColor(0xe7, 0x29, 0x8a), QColor(0x66, 0xa6, 0x1e),
        QColor(0xa6, 0x76, 0x1d), QColor(0x66, 0x66, 0x66),
    };
    // The list wraps around: with eight colours the ninth series (i = 8) gets the first colour
    // again.
    return colours[i % (sizeof colours / sizeof colours[0])];
}

// Takes microseconds and keeps one decimal: 12345 gives "12.3".
QString Milliseconds(std::uint64_t us) {
    return QString::number(double(us) / 1000.0, 'f', 1);
}

// A station that never answered has no turnaround to show.
QString Turnaround(const StationStats& st, std::uint64_t us) {
    return st.answers > 0 ? Milliseconds(us) : QStringLiteral("—");
}

}  // namespace

// Lengths in milliseconds, in the order of the span box's items; Redraw uses the box's index
// directly, so both lists must change together. 0 stands for everything from the first sample on.
const std::vector<qint64>& frmTrend::spans() {
    static const std::vector<qint64> s = {kMinute, 10 * kMinute, 60 * kMinute, 0};
    return s;
}

// The order matters: LayOut needs the widgets and the chart to exist, and the controls are
// connected after their starting values are set. Connected earlier, choosing the initial span
// would call Redraw before there is a chart.
frmTrend::frmTrend(TrendFeed& feed, FileDialogs& files, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(feed), files_(files), dialogs_(dialogs) {
    setObjectName(QStringLiteral("frmTrend"));
    resize(800, 480);

    MakeControls();
    MakeChart();
    LayOut();
    ConnectControls();
    SyncSource();

    // New data is ignored while the window is paused, hidden or showing a file. Nothing is lost by
    // that, since Redraw reads the whole state from the feed: unpausing or returning to the live
    // curve catches up in one go.
    redrawConn_ = feed_.Redraw.connect([this] {
        if (!paused() && isVisible() && !showingFile())
            Redraw();
    });
    pollingConn_ = feed_.PollingChanged.connect([this] { SyncPolling(); });
    SyncPolling();
    Redraw();
}

void frmTrend::MakeControls() {
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("span"));
    span_->addItems({tr("1 分钟"), tr("10 分钟"), tr("1 小时"), tr("全部")});
    span_->setCurrentIndex(1);
    pause_ = new QCheckBox(tr("暂停"), this);
    pause_->setObjectName(QStringLiteral("pause"));
    poll_ = new QCheckBox(tr("定时读取"), this);
    poll_->setObjectName(QStringLiteral("poll"));
    pollSeconds_ = new QSpinBox(this);
    pollSeconds_->setObjectName(QStringLiteral("pollSeconds"));
    pollSeconds_->setRange(TrendFeed::kMinPollSeconds, TrendFeed::kMaxPollSeconds);
    // Taken from the feed, which may already have an interval, before the box's signal is
    // connected, so opening the window does not write it back.
    pollSeconds_->setValue(feed_.pollSeconds());
    pollSeconds_->setSuffix(tr(" 秒"));
    stations_ = new QLineEdit(this);
    stations_->setObjectName(QStringLiteral("stations"));
    stations_->setPlaceholderText(tr("地址框"));
    stations_->setToolTip(tr("依次读取的站号, 例如 1,7,9 或 1-5; 空着: 主窗口地址框的站号"));
    continuous_ = new QCheckBox(tr("连续"), this);
    continuous_->setObjectName(QStringLiteral("continuous"));
    continuous_->setToolTip(tr("读完一轮马上读下一轮, 线路允许多快就多快"));
    legend_ = new QLabel(this);
    legend_->setObjectName(QStringLiteral("legend"));
    legend_->setTextFormat(Qt::RichText);
    legend_->hide();
    // The eight columns, their headings and the cells listed in ShowStatistics must keep the same
    // number and order.
    statistics_ = new QTableWidget(0, 8, this);
    statistics_->setObjectName(QStringLiteral("stationStatistics"));
    statistics_->setHorizontalHeaderLabels({tr("站号"), tr("读取"), tr("应答"), tr("超时"),
                                            tr("校验错误"), tr("异常应答"),
                                            tr("应答时间中位数 (ms)"), tr("最长 (ms)")});
    statistics_->verticalHeader()->hide();
    statistics_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statistics_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    statistics_->setMaximumHeight(120);
    statistics_->hide();
    clear_ = new QPushButton(tr("清除曲线"), this);
    clear_->setObjectName(QStringLiteral("clear"));
    open_ = new QPushButton(tr("打开CSV…"), this);
    open_->setObjectName(QStringLiteral("openCsv"));
    live_ = new QPushButton(tr("实时曲线"), this);
    live_->setObjectName(QStringLiteral("live"));
    csv_ = new QPushButton(tr("保存为CSV"), this);
    csv_->setObjectName(QStringLiteral("saveCsv"));
    png_ = new QPushButton(tr("保存为PNG"), this);
    png_->setObjectName(QStringLiteral("savePng"));
    stats_ = new QLabel(this);
    stats_->setObjectName(QStringLiteral("stats"));
    stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("readout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void frmTrend::MakeChart() {
    chart_ = new QChart();
    chart_->legend()->hide();
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setTitleText(tr("时间"));
    timeAxis_->setFormat(QStringLiteral("hh:mm:ss"));
    timeAxis_->setTickCount(7);
    valueAxis_ = new QValueAxis(chart_);
    valueAxis_->setTitleText(tr("温度 (°C)"));
    valueAxis_->setLabelFormat(QStringLiteral("%.1f"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    curve_ = new TrendCurveItem(chart_);
    // The first curve is always there, also without data; curve_ is the one used to turn a pointer
    // position into a time.
    curves_.push_back(curve_);
    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("chart"));
    view_->setRenderHint(QPainter::Antialiasing, false);
    // Without tracking, Qt sends move events only while a button is down, and the readout would
    // not follow a pointer that merely hovers.
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    // In a graphics view the mouse and wheel events go to the viewport, not to the view, so the
    // filter has to sit there.
    view_->viewport()->installEventFilter(this);
    view_->setToolTip(tr("滚轮: 缩放时间    拖动: 平移    双击: 回到所选时间范围"));
}

void frmTrend::LayOut() {
    auto* view = new QHBoxLayout;
    view->addWidget(new QLabel(tr("时间范围"), this));
    view->addWidget(span_);
    view->addWidget(pause_);
    view->addSpacing(12);
    view->addWidget(poll_);
    view->addWidget(pollSeconds_);
    view->addWidget(continuous_);
    view->addSpacing(12);
    view->addWidget(new QLabel(tr("站号"), this));
    view->addWidget(stations_);
    view->addStretch(1);
    view->addWidget(clear_);
    auto* files = new QHBoxLayout;
    files->addWidget(open_);
    files->addWidget(live_);
    files->addStretch(1);
    files->addWidget(csv_);
    files->addWidget(png_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(view);
    layout->addLayout(files);
    layout->addWidget(stats_);
    layout->addWidget(legend_);
    layout->addWidget(view_, 1);
    layout->addWidget(statistics_);
    layout->addWidget(readout_);
}

void frmTrend::ConnectControls() {
    // This signal also fires for changes made by code, so setSpanIndex redraws without a call of
    // its own.
    connect(span_, &QComboBox::currentIndexChanged, this, [this] { Follow(); });
    // Picking the span shown already also returns from a zoom.
    connect(span_, &QComboBox::activated, this, [this] { Follow(); });
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            Redraw();
    });
    connect(poll_, &QCheckBox::toggled, this, [this](bool on) {
        // The list as typed, even before the box was left.
        if (on && !ApplyStations()) {
            // The click has already ticked the box although polling did not change; this puts it
            // back to the feed's state.
            SyncPolling();
            return;
        }
        feed_.setPolling(on, pollSeconds_->value());
        // The box shows the state the feed is in after the call, not the one asked for.
        SyncPolling();
    });
    // Fires on Enter and also when the box loses the focus, so ApplyStations has to cope with an
    // unchanged list.
    connect(stations_, &QLineEdit::editingFinished, this, [this] { ApplyStations(); });
    connect(continuous_, &QCheckBox::toggled, this, [this](bool on) { feed_.setContinuous(on); });
    connect(pollSeconds_, &QSpinBox::valueChanged, this,
            [this](int s) { feed_.setPollSeconds(s); });
    connect(clear_, &QPushButton::clicked, this, &frmTrend::ClearCurve);
    connect(open_, &QPushButton::clicked, this, &frmTrend::AskOpenCsv);
    connect(live_, &QPushButton::clicked, this, &frmTrend::ShowLive);
    connect(csv_, &QPushButton::clicked, this, &frmTrend::AskSaveCsv);
    connect(png_, &QPushButton::clicked, this, &frmTrend::AskSavePng);
}

// The feed belongs to someone else and may go on emitting after this window is gone; its handlers
// capture `this`.
frmTrend::~frmTrend() {
    feed_.Redraw.disconnect(redrawConn_);
    feed_.PollingChanged.disconnect(pollingConn_);
}

void frmTrend::setSpanIndex(int index) {
    span_->setCurrentIndex(index);
}

void frmTrend::setPaused(bool on) {
    pause_->setChecked(on);
}

bool frmTrend::paused() const {
    return pause_->isChecked();
}

// Gives one series even when several are shown: a file's first, or the feed's own model. A file
// must therefore hold at least one series, as front() on an empty list is undefined.
const TemperatureTrend& frmTrend::shownTrend() const {
    return file_ ? file_->series().front().trend : feed_.model();
}

// Station 0 marks the single live curve shown when no stations are listed; the legend, the readout
// and the PNG title leave the station out for it. The pointers lead into file_ or the feed, so
// callers fetch the list anew for each use instead of keeping it.
std::vector<frmTrend::Shown> frmTrend::shownSeries() const {
    std::vector<Shown> out;
    if (file_) {
        for (const StationTrends::Series& s : file_->series())
            out.push_back({s.station, &s.trend});
    } else if (feed_.stations().empty()) {
        out.push_back({0, &feed_.model()});
    } else {
        for (const StationTrends::Series& s : feed_.stationTrends().series())
            out.push_back({s.station, &s.trend});
    }
    return out;
}

// Returns false if the text is not a valid list; after a warning the box goes back to the list the
// feed still uses, so box and feed agree again.
bool frmTrend::ApplyStations() {
    const auto stations = ParseStationList(stations_->text());
    if (!stations) {
        dialogs_.Show(Dialogs::Icon::Warning, tr("请输入有效的站号, 例如 1,7,9 或 1-5"));
        stations_->setText(StationListText(feed_.stations()));
        return false;
    }
    // Compared first because merely leaving the box ends up here too; without the test each visit
    // would drop a zoom through Follow.
    if (*stations != feed_.stations()) {
        feed_.setStations(*stations);
        Follow();
    }
    return true;
}

// The table is for live reading of listed stations; with a file or the single curve it is hidden
// and its old contents are left alone.
void frmTrend::ShowStatistics() {
    const bool shown = !file_ && !feed_.stations().empty();
    statistics_->setVisible(shown);
    if (!shown)
        return;
    const std::vector<std::uint8_t>& stations = feed_.stations();
    statistics_->setRowCount(int(stations.size()));
    for (std::size_t row = 0; row < stations.size(); ++row) {
        const auto found = feed_.stationStats().all().find(stations[row]);
        // A listed station with no counts yet still gets its row, with zeros and a dash for the
        // turnaround times.
        const StationStats st =
            found != feed_.stationStats().all().end() ? found->second : StationStats{};
        const QStringList cells = {QString::number(stations[row]),
                                   QString::number(st.requests),
                                   QString::number(st.answers),
                                   QString::number(st.timeouts),
                                   QString::number(st.crcErrors),
                                   QString::number(st.exceptions),
                                   Turnaround(st, st.MedianTurnaroundUs()),
                                   Turnaround(st, st.WorstTurnaroundUs())};
        for (int column = 0; column < cells.size(); ++column) {
            // Cells are created once and then only get new text, since this runs at every redraw.
            // The table owns the items handed to it.
            QTableWidgetItem* item = statistics_->item(int(row), column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                statistics_->setItem(int(row), column, item);
            }
            item->setText(cells[column]);
        }
    }
}

QString frmTrend::statisticsCell(int row, int column) const {
    const QTableWidgetItem* item = statistics_->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// isVisibleTo asks whether the table would show if the window did, so the answer is right even
// before the window is opened; isVisible would be false then.
int frmTrend::statisticsRows() const {
    return statistics_->isVisibleTo(this) ? statistics_->rowCount() : 0;
}

QString frmTrend::legendText() const {
    return legend_->isVisibleTo(this) ? legend_->text() : QString();
}

void frmTrend::SyncPolling() {
    // Without the blocker, setChecked would fire the toggled handler, which would send the state
    // just read from the feed back to it.
    const QSignalBlocker block(poll_);
    poll_->setChecked(feed_.polling());
}

// Clearing is disabled for a file because ClearCurve empties the feed's samples, which are not the
// ones on screen then.
void frmTrend::SyncSource() {
    setWindowTitle(file_ ? tr("温度曲线 - %1").arg(fileName_) : tr("温度曲线"));
    live_->setVisible(file_.has_value());
    clear_->setEnabled(!file_);
}

void frmTrend::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The number of columns changed: Decimate again for the new width.
    if (!paused())
        Redraw();
}

void frmTrend::closeEvent(QCloseEvent* event) {
    // Nobody watches the curve any more: the module is not to be read on for it.
    if (feed_.polling())
        feed_.setPolling(false, pollSeconds_->value());
    QWidget::closeEvent(event);
}

// Returns to the span picked in the box, which for live data moves along with the clock.
void frmTrend::Follow() {
    held_.reset();
    Redraw();
}

// Fixes the view at this span: new samples are still drawn where they fall within it, but the view
// does not move until Follow is called.
void frmTrend::Hold(TrendSpan span) {
    held_ = span;
    Redraw();
}

// Rebuilds the whole picture from the current state and keeps no partial results, so it can be
// called at any time. It does not look at the pause box: callers that should respect it check it
// first, while zooming and panning work during a pause.
void frmTrend::Redraw() {
    const std::vector<Shown> series = shownSeries();
    // The latest sample of them all places the end of the span.
    std::optional<TrendSample> last;
    for (const Shown& sh : series) {
        const auto l = sh.trend->last();
        // Of samples at the same tick the later series wins.
        if (l && (!last || l->tick >= last->tick))
            last = l;
    }
    qint64 end = 0;
    if (file_) {
        // A file's axis reads its own stamps, as its last row has them.
        end = last ? last->tick : 0;
        // Difference between wall time and tick in the last row: with tick 5000 and a stamp of
        // 1700000005000 ms it is 1700000000000. Added to a tick it gives the time on the axis, so
        // the last sample sits exactly at its own stamp.
        wallOffset_ = last ? last->ms - last->tick : 0;
    } else {
        // The curve is placed by the monotonic clock; the axis reads it on the wall clock as
        // it is now.
        end = std::max(feed_.nowTick(), last ? last->tick : 0);
        // Taken anew at each redraw: when the system clock is set, the axis labels shift but the
        // samples keep their distances.
        wallOffset_ = feed_.now() - feed_.nowTick();
    }
    if (held_) {
        shown_ = *held_;
    } else {
        // The clamp covers an index of -1, which Qt gives when nothing is selected. Index 1 gives
        // 600000 ms, so the view runs from ten minutes before the end up to the end.
        const qint64 span = spans()[std::size_t(std::clamp(span_->currentIndex(), 0, kAllSpans))];
        // Used for 全部 alone: the earliest first sample among the series, or one minute back when
        // there are no samples.
        qint64 first = end - kMinute;
        bool any = false;
        for (const Shown& sh : series) {
            if (!sh.trend->empty()) {
                first = any ? std::min(first, sh.trend->at(0).tick) : sh.trend->at(0).tick;
                any = true;
            }
        }
        shown_.to = end;
        shown_.from = span > 0 ? end - span : first;
        // A single sample would give a span of no width; a file with one row at tick 5000 is shown
        // from 5000 to 6000 instead.
        if (shown_.to <= shown_.from)
            shown_.to = shown_.from + 1000;
    }

    // One bucket a pixel column of the plot: at most two points a column.
    const int columns = std::max(50, int(chart_->plotArea().width()));
    // Curves are added as needed and never removed; the loop below empties the ones beyond the
    // present series, so a shorter station list leaves no old line behind.
    while (curves_.size() < series.size())
        curves_.push_back(new TrendCurveItem(chart_));
    shownCount_ = series.size();
    TrendStats st;
    double sum = 0;
    QString legend;
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        TrendCurveItem* curve = curves_[i];
        curve->setColour(StationColour(i));
        if (i >= series.size()) {
            curve->setRuns({});
            continue;
        }
        curve->setRuns(series[i].trend->Decimate(shown_.from, shown_.to, columns));
        const TrendStats one = series[i].trend->stats(shown_.from, shown_.to);
        // A series without values in the span is skipped, or its unset minimum and maximum would
        // spoil the common ones.
        if (one.count > 0) {
            st.min = st.count > 0 ? std::min(st.min, one.min) : one.min;
            st.max = st.count > 0 ? std::max(st.max, one.max) : one.max;
            st.count += one.count;
            // Weights each mean by its number of samples: 10 values around 20 and 30 around 24
            // give (200 + 720) / 40 = 23, where the plain average of the means would be 22.
            sum += one.mean * one.count;
        }
        // Outside the test above, so a station that gave nothing but errors in the span is still
        // counted.
        st.errors += one.errors;
        if (series[i].station != 0)
            legend += QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2&nbsp;&nbsp; ")
                          .arg(StationColour(i).name(), tr("站 %1").arg(series[i].station));
    }
    if (st.count > 0)
        st.mean = sum / st.count;
    legend_->setText(legend);
    legend_->setVisible(!legend.isEmpty());

    // Beyond one day the time alone would be ambiguous, so the labels carry the date; exactly 24
    // hours still shows seconds.
    timeAxis_->setFormat(shown_.width() > kMinute * 60 * 24 ? QStringLiteral("MM-dd hh:mm")
                                                            : QStringLiteral("hh:mm:ss"));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(shown_.from + wallOffset_),
                        QDateTime::fromMSecsSinceEpoch(shown_.to + wallOffset_));
    // With no values in the span the axis keeps its previous range.
    if (st.count > 0) {
        // Half a degree above and below, so a steady value is not a line on the frame.
        valueAxis_->setRange(std::floor(st.min - 0.5), std::ceil(st.max + 0.5));
        // Values from 21.3 to 21.9 first give a range of 20 to 23, which this may widen to round
        // tick values. The curves therefore take their limits from the axis below, not from st.
        valueAxis_->applyNiceNumbers();
    }
    for (TrendCurveItem* curve : curves_)
        curve->setView(shown_, valueAxis_->min(), valueAxis_->max());

    // Tells three cases apart: no sample yet is a dash, a failed reading is 错误, anything else is
    // the temperature.
    const auto lastText = [this](const std::optional<TrendSample>& l) {
        if (!l)
            return QStringLiteral("—");
        return l->isError() ? tr("错误") : Celsius(l->celsius);
    };
    QString text = tr("最新: ");
    // The single unnamed curve shows just its value. As soon as stations are named, even one, each
    // value is labelled with its station.
    if (series.size() == 1 && series[0].station == 0) {
        text += lastText(last);
    } else {
        QStringList each;
        for (const Shown& sh : series)
            each << tr("站 %1: %2").arg(sh.station).arg(lastText(sh.trend->last()));
        text += each.join(QStringLiteral("  "));
    }
    if (st.count > 0)
        text += QStringLiteral("    ") +
                tr("最小: %1    最大: %2    平均: %3")
                    .arg(Celsius(st.min), Celsius(st.max),
                         QString::number(st.mean, 'f', 2) + QStringLiteral(" °C"));
    if (st.errors > 0)
        text += QStringLiteral("    ") + tr("错误: %1 次").arg(st.errors);
    stats_->setText(text);
    ShowStatistics();
    ++frames_;
}

QString frmTrend::statsText() const {
    return stats_->text();
}

QString frmTrend::readoutText() const {
    return readout_->text();
}

// Fills chartPos even when the point is outside the plot and the result is false; dragging relies
// on that.
bool frmTrend::OnPlot(const QPoint& viewPos, QPointF* chartPos) const {
    *chartPos = chart_->mapFromScene(view_->mapToScene(viewPos));
    return chart_->plotArea().contains(*chartPos);
}

// Looks for samples within the shown span only. Redraw gives every curve the same view, so the
// time read from curve_ holds for all series.
void frmTrend::ShowReadout(const QPoint& viewPos) {
    QPointF at;
    std::optional<TrendSample> s;
    std::uint8_t station = 0;
    if (OnPlot(viewPos, &at)) {
        // The nearest sample of every series shown; of two as near, the first station's.
        const qint64 tick = curve_->tickAt(at.x());
        for (const Shown& sh : shownSeries()) {
            const auto near = sh.trend->nearest(tick, shown_.from, shown_.to);
            if (near && (!s || std::llabs(near->tick - tick) < std::llabs(s->tick - tick))) {
                s = near;
                station = sh.station;
            }
        }
    }
    if (!s) {
        readout_->clear();
        return;
    }
    const QString value = s->isError() ? tr("错误") : Celsius(s->celsius);
    // Uses the sample's own stamp rather than the axis offset, so the time stays the recorded one
    // even if the clock was set since.
    readout_->setText(tr("光标: %1    %2")
                          .arg(QDateTime::fromMSecsSinceEpoch(s->ms).toString(
                                   QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                               station == 0 ? value : tr("站 %1: %2").arg(station).arg(value)));
}

// Handles the mouse itself: returning true keeps the event from the chart view, so its own
// handling does not interfere. Leaving the plot clears the readout but lets the event pass on.
bool frmTrend::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            QPointF at;
            // Fine wheels and touchpads send parts of a notch, hence the fraction. Two notches
            // forward give a factor of 0.8² = 0.64, one notch back gives 1 / 0.8 = 1.25, both
            // around the time under the pointer.
            const double notches = e->angleDelta().y() / kNotch;
            if (notches != 0 && OnPlot(e->position().toPoint(), &at))
                Hold(Zoomed(shown_, curve_->tickAt(at.x()), std::pow(kZoomPerNotch, notches)));
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            QPointF at;
            if (e->button() == Qt::LeftButton && OnPlot(e->position().toPoint(), &at)) {
                // Remembers where the drag began and the span shown at that moment. Each move is
                // worked out from this start, not from the previous move, so rounding does not add
                // up.
                drag_.emplace(at.x(), shown_);
                view_->viewport()->setCursor(Qt::ClosedHandCursor);
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (drag_ && (e->buttons() & Qt::LeftButton)) {
                QPointF at;
                // The result is ignored on purpose of the drag: once begun inside the plot, it
                // goes on when the pointer leaves it.
                OnPlot(e->position().toPoint(), &at);
                // At least 1, so a plot without width does not lead to a division by zero. On a
                // plot 600 pixels wide showing ten minutes, dragging 60 pixels to the right moves
                // the span one minute back.
                const qreal width = std::max<qreal>(1, chart_->plotArea().width());
                const TrendSpan from = drag_->second;
                // The time under the pointer goes with it: dragging right shows earlier samples.
                Hold(Panned(from, -qint64(std::llround((at.x() - drag_->first) / width *
                                                       double(from.width())))));
            }
            // Comes after the pan, so the sample is looked up in the span now on screen.
            ShowReadout(e->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (drag_) {
                drag_.reset();
                view_->viewport()->unsetCursor();
            }
            return true;
        // The first click of the pair has already gone through the press case, so any drag is
        // ended before the view returns to the picked span.
        case QEvent::MouseButtonDblClick:
            drag_.reset();
            view_->viewport()->unsetCursor();
            Follow();
            return true;
        case QEvent::Leave:
            readout_->clear();
            return false;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

// Empties both live stores, the single curve and the per-station ones, whichever is on screen, and
// leaves any zoom, since the zoomed span no longer holds data.
void frmTrend::ClearCurve() {
    feed_.model().Clear();
    feed_.ClearStations();
    readout_->clear();
    Follow();
}

// The file is read into a local first: if it cannot be opened or parsed, what is on screen stays
// as it was and the reason goes to `error`, which may be null.
bool frmTrend::OpenCsv(const QString& path, QString* error) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    int badLine = 0;
    auto trends = StationTrends::ReadCsv(in, &badLine);
    if (!trends) {
        // A line number of 0 after a failed read is reported as an empty file; otherwise it names
        // the line that could not be read.
        if (error)
            *error =
                badLine == 0 ? tr("文件是空的") : tr("第 %1 行不是温度曲线的数据").arg(badLine);
        return false;
    }
    file_ = std::move(*trends);
    fileName_ = QFileInfo(path).fileName();
    readout_->clear();
    SyncSource();
    // The whole file, whatever span the live curve had.
    const QSignalBlocker block(span_);
    // With signals blocked the handler does not draw a second time. Follow is called explicitly
    // because the box may already stand on 全部, in which case no signal would come anyway.
    span_->setCurrentIndex(kAllSpans);
    Follow();
    return true;
}

// The feed was not touched while the file was open, so the live curve comes back with what it has
// gathered meanwhile. The span box keeps its present choice.
void frmTrend::ShowLive() {
    file_.reset();
    fileName_.clear();
    readout_->clear();
    SyncSource();
    Follow();
}

// Saves the samples of the span on screen, not the whole history. QSaveFile writes to a temporary
// file and replaces the target on commit, so a failed save leaves an existing file unchanged.
bool frmTrend::SaveCsv(const QString& path, QString* error) const {
    QSaveFile out(path);
    // One series is written in the one-station form files have always had; several with a
    // column per station.
    const std::vector<Shown> series = shownSeries();
    const StationTrends& several = file_ ? *file_ : feed_.stationTrends();
    bool written = out.open(QIODevice::WriteOnly);
    if (written)
        written = series.size() == 1 ? series.front().trend->WriteCsv(out, shown_.from, shown_.to)
                                     : several.WriteCsv(out, shown_.from, shown_.to);
    if (!written || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

// Names the span and any stations, because the picture has to explain itself away from the window.
// The end repeats the date only if it differs from the start's.
QString frmTrend::pngTitle() const {
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(shown_.from + wallOffset_);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(shown_.to + wallOffset_);
    const QString toFormat = from.date() == to.date() ? QStringLiteral("hh:mm:ss")
                                                      : QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QString title = tr("温度曲线") + QLatin1Char(' ') +
                    from.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" – ") +
                    to.toString(toFormat);
    QStringList stations;
    for (const Shown& s : shownSeries()) {
        if (s.station != 0)
            stations << tr("站 %1").arg(s.station);
    }
    if (!stations.isEmpty())
        title += QStringLiteral(", ") + stations.join(QStringLiteral(", "));
    return title;
}

// Puts a title band above a grab of the chart at the screen's full resolution. At a pixel ratio of
// 2, a grab of 1600 × 800 is 800 × 400 in logical units; a font height of 16 gives a band of 32,
// and the image becomes 1600 × 864.
bool frmTrend::SavePng(const QString& path) const {
    const QPixmap chart = view_->grab();
    const qreal ratio = chart.devicePixelRatio();
    const QSize logical = (QSizeF(chart.size()) / ratio).toSize();
    const int band = 2 * fontMetrics().height();
    QImage picture((QSizeF(logical.width(), logical.height() + band) * ratio).toSize(),
                   QImage::Format_RGB32);
    // From here on the painter works in logical units, matching the grabbed pixmap, which carries
    // the same ratio.
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, logical.width(), band), Qt::AlignCenter, pngTitle());
    painter.drawPixmap(0, band, chart);
    painter.end();
    return picture.save(path, "PNG");
}

// Named after the end of the shown span rather than the time of saving, so files sort by the data
// they hold.
QString frmTrend::SuggestedPath(const QString& suffix) const {
    return QDir::homePath() + QStringLiteral("/tqm8lk-") +
           QDateTime::fromMSecsSinceEpoch(shown_.to + wallOffset_)
               .toString(QStringLiteral("yyyy-MM-dd-hhmmss")) +
           suffix;
}

// An empty path means the dialog was cancelled, which passes without a message; every actual
// attempt is reported.
void frmTrend::AskSaveCsv() {
    const QString path = files_.SaveFileName(tr("保存为CSV"), SuggestedPath(QStringLiteral(".csv")),
                                             tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    const bool ok = SaveCsv(path, &error);
    ReportSave(dialogs_, ok, tr("温度曲线 CSV"), path, error);
}

void frmTrend::AskSavePng() {
    const QString path = files_.SaveFileName(tr("保存为PNG"), SuggestedPath(QStringLiteral(".png")),
                                             tr("PNG 图像 (*.png)"));
    if (path.isEmpty())
        return;
    // No reason is passed on here, since saving an image yields just success or failure.
    ReportSave(dialogs_, SavePng(path), tr("温度曲线 PNG"), path);
}

void frmTrend::AskOpenCsv() {
    const QString path =
        files_.OpenFileName(tr("打开CSV"), QDir::homePath(), tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    // Only a failure needs a message; after a success the curve and the window's title already
    // show the file.
    if (!OpenCsv(path, &error))
        dialogs_.Show(Dialogs::Icon::Warning, tr("打开失败!") + QStringLiteral("\r\n") +
                                                  QDir::toNativeSeparators(path) +
                                                  QStringLiteral("\r\n") + error);
}

}  // namespace tqm
