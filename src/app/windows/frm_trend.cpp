/*
 * Draws the frames that a TrendView computes and turns the user's actions into calls on that view
 * or on its feed. The controls and mouse events change the view's state first and then call
 * Redraw, which asks the view for one frame and spreads it over the curves, axes, legend,
 * statistics table and labels. The feed triggers the same Redraw for new samples, but only while
 * the window is visible, not paused and not showing a file. Conversion from a pointer position to
 * a time goes through the first curve, so it relies on the span set by the last Redraw.
 */
#include "app/windows/frm_trend.h"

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

#include "app/widgets/trend_curve_item.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"
#include "window/save_report.h"
#include "window/trend_feed.h"

namespace tqm {

namespace {

// One notch of the wheel (120 eighths of a degree) shows this much of the span.
constexpr double kZoomPerNotch = 0.8;
constexpr double kNotch = 120.0;

// The lines of several stations, in the order listed: the first is the one-station curve's
// colour, the others far enough apart to be told at a glance.
QColor StationColour(std::size_t i) {
    static const QColor colours[] = {
        QColor(0x20, 0x9f, 0xdf), QColor(0xd9, 0x5f, 0x02), QColor(0x1b, 0x9e, 0x77),
        QColor(0x75, 0x70, 0xb3), QColor(0xe7, 0x29, 0x8a), QColor(0x66, 0xa6, 0x1e),
        QColor(0xa6, 0x76, 0x1d), QColor(0x66, 0x66, 0x66),
    };
    // Eight colours, then they repeat: index 8, the ninth line, gets the colour of index 0 again.
    return colours[i % (sizeof colours / sizeof colours[0])];
}

}  // namespace

const std::vector<qint64>& frmTrend::spans() {
    return TrendView::spans();
}

frmTrend::frmTrend(TrendView& view, QWidget* parent)
    : QWidget(parent, Qt::Window), view_(view), feed_(view.feed()) {
    setObjectName(QStringLiteral("frmTrend"));
    resize(800, 480);

    // The order matters. LayOut places the chart view that MakeChart creates, and the signals are
    // connected last so that the starting values set in MakeControls run no handler; the one for
    // the span would reach Redraw while there is no chart yet.
    MakeControls();
    MakeChart();
    LayOut();
    ConnectControls();
    SyncSource();

    // These conditions hold back the feed's redraws only. Direct calls to Redraw, such as those
    // from zooming or dragging, draw even while paused.
    redrawConn_ = feed_.Redraw.connect([this] {
        if (!paused() && isVisible() && !view_.showingFile())
            Redraw();
    });
    // Polling can change without the box being clicked, so the box follows the feed. Both
    // connection ids are kept for the destructor.
    pollingConn_ = feed_.PollingChanged.connect([this] { SyncPolling(); });
    SyncPolling();
    Redraw();
}

void frmTrend::MakeControls() {
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("span"));
    span_->addItems(TrendView::spanNames());
    span_->setCurrentIndex(view_.spanIndex());
    pause_ = new QCheckBox(tr("暂停"), this);
    pause_->setObjectName(QStringLiteral("pause"));
    pause_->setChecked(view_.paused());
    poll_ = new QCheckBox(tr("定时读取"), this);
    poll_->setObjectName(QStringLiteral("poll"));
    pollSeconds_ = new QSpinBox(this);
    pollSeconds_->setObjectName(QStringLiteral("pollSeconds"));
    // The range goes before the value, because a spin box clamps a value to the range it has at
    // that moment.
    pollSeconds_->setRange(TrendFeed::kMinPollSeconds, TrendFeed::kMaxPollSeconds);
    pollSeconds_->setValue(feed_.pollSeconds());
    pollSeconds_->setSuffix(tr(" 秒"));
    stations_ = new QLineEdit(this);
    stations_->setObjectName(QStringLiteral("stations"));
    stations_->setText(StationListText(feed_.stations()));
    stations_->setPlaceholderText(tr("地址框"));
    stations_->setToolTip(tr("依次读取的站号, 例如 1,7,9 或 1-5; 空着: 主窗口地址框的站号"));
    continuous_ = new QCheckBox(tr("连续"), this);
    continuous_->setObjectName(QStringLiteral("continuous"));
    continuous_->setChecked(feed_.continuous());
    continuous_->setToolTip(tr("读完一轮马上读下一轮, 线路允许多快就多快"));
    legend_ = new QLabel(this);
    legend_->setObjectName(QStringLiteral("legend"));
    legend_->setTextFormat(Qt::RichText);
    legend_->hide();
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
    // The first curve is never removed or replaced. It serves as the one-station line and as the
    // converter from chart x to time for the readout, zooming and the start of a drag.
    curve_ = new TrendCurveItem(chart_);
    curves_.push_back(curve_);
    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName(QStringLiteral("chart"));
    chartView_->setRenderHint(QPainter::Antialiasing, false);
    // Without tracking, move events would come only while a button is held, and the readout could
    // not follow a hovering pointer.
    chartView_->setMouseTracking(true);
    chartView_->viewport()->setMouseTracking(true);
    // A scroll-area view gets its mouse and wheel events on the viewport, so the filter must sit
    // there and not on the view itself.
    chartView_->viewport()->installEventFilter(this);
    chartView_->setToolTip(tr("滚轮: 缩放时间    拖动: 平移    双击: 回到所选时间范围"));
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
    // The stretch of 1 gives the chart the spare height; the rows around it keep what they need.
    layout->addWidget(chartView_, 1);
    layout->addWidget(statistics_);
    layout->addWidget(readout_);
}

void frmTrend::ConnectControls() {
    // Fires for a change made by code as well, which is how setSpanIndex takes effect.
    connect(span_, &QComboBox::currentIndexChanged, this, [this](int index) {
        view_.setSpanIndex(index);
        Redraw();
    });
    // Picking the span shown already also returns from a zoom.
    connect(span_, &QComboBox::activated, this, [this] { Follow(); });
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        view_.setPaused(on);
        // Drawing at once on resuming catches up with the samples that came in during the pause,
        // without waiting for the feed.
        if (!on)
            Redraw();
    });
    connect(poll_, &QCheckBox::toggled, this, [this](bool on) {
        // The list as typed, even before the box was left.
        if (on && !ApplyStations()) {
            // The user's click has already ticked the box; this puts it back to the feed's real
            // state, since polling was not started.
            SyncPolling();
            return;
        }
        feed_.setPolling(on, pollSeconds_->value());
        // The box ends up showing what the feed reports after the request, not what was clicked.
        SyncPolling();
    });
    connect(stations_, &QLineEdit::editingFinished, this, [this] { ApplyStations(); });
    connect(continuous_, &QCheckBox::toggled, this, [this](bool on) { feed_.setContinuous(on); });
    connect(pollSeconds_, &QSpinBox::valueChanged, this,
            [this](int s) { feed_.setPollSeconds(s); });
    connect(clear_, &QPushButton::clicked, this, &frmTrend::ClearCurve);
    // The view asks for the file and opens it itself; the empty path then tells OpenCsv to update
    // only the window.
    connect(open_, &QPushButton::clicked, this, [this] {
        if (view_.AskOpenCsv())
            OpenCsv(QString(), nullptr);
    });
    connect(live_, &QPushButton::clicked, this, &frmTrend::ShowLive);
    connect(csv_, &QPushButton::clicked, this, [this] { view_.AskSaveCsv(); });
    connect(png_, &QPushButton::clicked, this, &frmTrend::AskSavePng);
}

frmTrend::~frmTrend() {
    // Both callbacks capture this window, so they must be gone before it is: a later signal from
    // the feed would otherwise call into a destroyed object.
    feed_.Redraw.disconnect(redrawConn_);
    feed_.PollingChanged.disconnect(pollingConn_);
}

// Goes through the combo box so that its handler updates the view and draws. Setting the index
// already shown emits no change and does nothing.
void frmTrend::setSpanIndex(int index) {
    span_->setCurrentIndex(index);
}

void frmTrend::setPaused(bool on) {
    pause_->setChecked(on);
}

bool frmTrend::paused() const {
    return view_.paused();
}

bool frmTrend::ApplyStations() {
    QString shown;
    if (!view_.ApplyStations(stations_->text(), &shown)) {
        // The text the view handed back replaces the list that could not be read.
        stations_->setText(shown);
        return false;
    }
    Redraw();
    return true;
}

// Fills the table from the frame and hides it when the frame has no statistics. Items are created
// once and then only given new text, as this runs with each Redraw.
void frmTrend::ShowStatistics(const TrendFrame& frame) {
    const bool shown = !frame.statistics.empty();
    statistics_->setVisible(shown);
    if (!shown)
        return;
    statistics_->setRowCount(int(frame.statistics.size()));
    for (std::size_t row = 0; row < frame.statistics.size(); ++row) {
        const QStringList& cells = frame.statistics[row];
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* item = statistics_->item(int(row), column);
            // Rows just added by setRowCount have no items yet.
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

int frmTrend::statisticsRows() const {
    // Hiding the table leaves its old rows in place, so a hidden table must count as 0.
    // isVisibleTo asks whether the table would show with its window, so the answer also holds
    // before the window itself is shown.
    return statistics_->isVisibleTo(this) ? statistics_->rowCount() : 0;
}

QString frmTrend::legendText() const {
    return legend_->isVisibleTo(this) ? legend_->text() : QString();
}

void frmTrend::SyncPolling() {
    // Blocked, because the toggled handler would send the state straight back to the feed as a new
    // request and call this method again.
    const QSignalBlocker block(poll_);
    poll_->setChecked(feed_.polling());
}

void frmTrend::SyncSource() {
    setWindowTitle(view_.windowTitle());
    live_->setVisible(view_.showingFile());
    clear_->setEnabled(!view_.showingFile());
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

void frmTrend::Follow() {
    // Ends a zoom or pan in the view; Hold is the counterpart that pins a given span.
    view_.Follow();
    Redraw();
}

void frmTrend::Hold(TrendSpan span) {
    view_.Hold(span);
    Redraw();
}

void frmTrend::Redraw() {
    // One bucket a pixel column of the plot: at most two points a column.
    const TrendFrame& f = view_.Compute(std::max(50, int(chart_->plotArea().width())));
    // Curves are added but never deleted. When the count falls from three lines to one, the second
    // and third curves get empty runs below and draw nothing.
    while (curves_.size() < f.lines.size())
        curves_.push_back(new TrendCurveItem(chart_));
    shownCount_ = f.lines.size();
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        curves_[i]->setColour(StationColour(i));
        curves_[i]->setRuns(i < f.lines.size() ? f.lines[i].runs
                                               : std::vector<std::vector<QPointF>>{});
    }
    // Each entry takes its colour from the line index stored with the station, through the same
    // StationColour as the curves, so the two match.
    QString legend;
    for (const auto& [station, line] : f.legend)
        legend += QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2&nbsp;&nbsp; ")
                      .arg(StationColour(line).name(), tr("站 %1").arg(station));
    legend_->setText(legend);
    legend_->setVisible(!legend.isEmpty());

    timeAxis_->setFormat(f.timeFormat);
    // The span is on the samples' own clock, so the offset to wall time is added for the axis
    // labels alone. The curves below get the span without it.
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(f.span.from + f.wallOffset),
                        QDateTime::fromMSecsSinceEpoch(f.span.to + f.wallOffset));
    // With no value range in the frame the axis keeps the one it had.
    if (f.valueRange) {
        valueAxis_->setRange(f.valueRange->first, f.valueRange->second);
        valueAxis_->applyNiceNumbers();
    }
    // Must come after applyNiceNumbers, which widens the range to round tick values; curves scaled
    // to the earlier limits would not line up with the axis.
    for (TrendCurveItem* curve : curves_)
        curve->setView(f.span, valueAxis_->min(), valueAxis_->max());
    stats_->setText(f.stats);
    ShowStatistics(f);
    ++frames_;
}

QString frmTrend::statsText() const {
    return stats_->text();
}

QString frmTrend::readoutText() const {
    return readout_->text();
}

bool frmTrend::OnPlot(const QPoint& viewPos, QPointF* chartPos) const {
    *chartPos = chart_->mapFromScene(chartView_->mapToScene(viewPos));
    // The position is filled in even when the pointer is off the plot, which dragging relies on.
    return chart_->plotArea().contains(*chartPos);
}

void frmTrend::ShowReadout(const QPoint& viewPos) {
    QPointF at;
    if (OnPlot(viewPos, &at))
        readout_->setText(view_.ReadoutAt(curve_->tickAt(at.x())));
    else
        readout_->clear();
}

bool frmTrend::eventFilter(QObject* watched, QEvent* event) {
    if (watched != chartView_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            QPointF at;
            // One notch forward is 120, giving 1 and a factor of 0.8: 60,000 ms become 48,000 ms.
            // One notch back gives 0.8 to the power -1, or 1.25, so 75,000 ms. Fine-grained
            // devices give fractions of a notch.
            const double notches = e->angleDelta().y() / kNotch;
            if (notches != 0 && OnPlot(e->position().toPoint(), &at))
                Hold(Zoomed(view_.shown(), curve_->tickAt(at.x()),
                            std::pow(kZoomPerNotch, notches)));
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            QPointF at;
            if (e->button() == Qt::LeftButton && OnPlot(e->position().toPoint(), &at)) {
                // Keeps the span as it was at the press. Each move pans from that one, so rounding
                // does not add up over a long drag.
                drag_.emplace(at.x(), view_.shown());
                chartView_->viewport()->setCursor(Qt::ClosedHandCursor);
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (drag_ && (e->buttons() & Qt::LeftButton)) {
                QPointF at;
                // The result is ignored on purpose: a drag goes on when the pointer leaves the
                // plot.
                OnPlot(e->position().toPoint(), &at);
                const qreal width = std::max<qreal>(1, chart_->plotArea().width());
                // With a plot 600 wide and a span of 60,000 ms, a pointer 60 to the right of the
                // start pans by -6,000 ms. The width is at least 1 so that the division holds for
                // a collapsed plot.
                const TrendSpan from = drag_->second;
                // The time under the pointer goes with it: dragging right shows earlier samples.
                Hold(Panned(from, -qint64(std::llround((at.x() - drag_->first) / width *
                                                       double(from.width())))));
            }
            // After the pan, so that the time under the pointer is read from the span just drawn.
            ShowReadout(e->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (drag_) {
                drag_.reset();
                chartView_->viewport()->unsetCursor();
            }
            return true;
        case QEvent::MouseButtonDblClick:
            drag_.reset();
            chartView_->viewport()->unsetCursor();
            Follow();
            return true;
        case QEvent::Leave:
            readout_->clear();
            // Not consumed, unlike the mouse events above, so the chart view still sees the
            // pointer leave.
            return false;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void frmTrend::ClearCurve() {
    view_.ClearCurve();
    // The readout may describe a sample that has just been dropped.
    readout_->clear();
    Redraw();
}

bool frmTrend::OpenCsv(const QString& path, QString* error) {
    // An empty path: the view has opened the file already (打开CSV…).
    if (!path.isEmpty() && !view_.OpenCsv(path, error))
        return false;
    readout_->clear();
    SyncSource();
    // The combo box takes over the view's index silently; its handler would set the index again
    // and draw one frame more.
    const QSignalBlocker block(span_);
    span_->setCurrentIndex(view_.spanIndex());
    Redraw();
    return true;
}

void frmTrend::ShowLive() {
    view_.ShowLive();
    readout_->clear();
    SyncSource();
    Redraw();
}

// Joins a snapshot of the chart to a title band two text lines high. Sizes are worked out in
// logical units and scaled to device pixels for the image: at ratio 2, a chart of 800 by 300 with
// a band of 30 gives 1600 by 660 pixels.
bool frmTrend::SavePng(const QString& path) const {
    const QPixmap chart = chartView_->grab();
    const qreal ratio = chart.devicePixelRatio();
    const QSize logical = (QSizeF(chart.size()) / ratio).toSize();
    const int band = 2 * fontMetrics().height();
    QImage picture((QSizeF(logical.width(), logical.height() + band) * ratio).toSize(),
                   QImage::Format_RGB32);
    // Set before the painter is created, so that all drawing below uses logical units and the
    // snapshot keeps its full resolution.
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, logical.width(), band), Qt::AlignCenter, pngTitle());
    painter.drawPixmap(0, band, chart);
    // Painting has to be finished before the image is read for saving.
    painter.end();
    return picture.save(path, "PNG");
}

void frmTrend::AskSavePng() {
    const QString path = view_.files().SaveFileName(
        tr("保存为PNG"), view_.SuggestedPath(QStringLiteral(".png")), tr("PNG 图像 (*.png)"));
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    ReportSave(view_.dialogs(), SavePng(path), tr("温度曲线 PNG"), path);
}

}  // namespace tqm
