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
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/trend_curve_item.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"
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

}  // namespace

const std::vector<qint64>& frmTrend::spans() {
    static const std::vector<qint64> s = {kMinute, 10 * kMinute, 60 * kMinute, 0};
    return s;
}

frmTrend::frmTrend(TrendFeed& feed, FileDialogs& files, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(feed), files_(files), dialogs_(dialogs) {
    setObjectName(QStringLiteral("frmTrend"));
    resize(800, 480);

    MakeControls();
    MakeChart();
    LayOut();
    ConnectControls();
    SyncSource();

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
    pollSeconds_->setValue(feed_.pollSeconds());
    pollSeconds_->setSuffix(tr(" 秒"));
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
    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("chart"));
    view_->setRenderHint(QPainter::Antialiasing, false);
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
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
    layout->addWidget(view_, 1);
    layout->addWidget(readout_);
}

void frmTrend::ConnectControls() {
    connect(span_, &QComboBox::currentIndexChanged, this, [this] { Follow(); });
    // Picking the span shown already also returns from a zoom.
    connect(span_, &QComboBox::activated, this, [this] { Follow(); });
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            Redraw();
    });
    connect(poll_, &QCheckBox::toggled, this, [this](bool on) {
        feed_.setPolling(on, pollSeconds_->value());
        SyncPolling();
    });
    connect(pollSeconds_, &QSpinBox::valueChanged, this,
            [this](int s) { feed_.setPollSeconds(s); });
    connect(clear_, &QPushButton::clicked, this, &frmTrend::ClearCurve);
    connect(open_, &QPushButton::clicked, this, &frmTrend::AskOpenCsv);
    connect(live_, &QPushButton::clicked, this, &frmTrend::ShowLive);
    connect(csv_, &QPushButton::clicked, this, &frmTrend::AskSaveCsv);
    connect(png_, &QPushButton::clicked, this, &frmTrend::AskSavePng);
}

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

const TemperatureTrend& frmTrend::shownTrend() const {
    return file_ ? *file_ : feed_.model();
}

void frmTrend::SyncPolling() {
    const QSignalBlocker block(poll_);
    poll_->setChecked(feed_.polling());
}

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

void frmTrend::Follow() {
    held_.reset();
    Redraw();
}

void frmTrend::Hold(TrendSpan span) {
    held_ = span;
    Redraw();
}

void frmTrend::Redraw() {
    const TemperatureTrend& model = shownTrend();
    const auto last = model.last();
    qint64 end = 0;
    if (file_) {
        // A file's axis reads its own stamps, as its last row has them.
        end = last ? last->tick : 0;
        wallOffset_ = last ? last->ms - last->tick : 0;
    } else {
        // The curve is placed by the monotonic clock; the axis reads it on the wall clock as
        // it is now.
        end = std::max(feed_.nowTick(), last ? last->tick : 0);
        wallOffset_ = feed_.now() - feed_.nowTick();
    }
    if (held_) {
        shown_ = *held_;
    } else {
        const qint64 span = spans()[std::size_t(std::clamp(span_->currentIndex(), 0, kAllSpans))];
        shown_.to = end;
        shown_.from = span > 0 ? end - span : (model.empty() ? end - kMinute : model.at(0).tick);
        if (shown_.to <= shown_.from)
            shown_.to = shown_.from + 1000;
    }

    // One bucket a pixel column of the plot: at most two points a column.
    const int columns = std::max(50, int(chart_->plotArea().width()));
    curve_->setRuns(model.Decimate(shown_.from, shown_.to, columns));

    const TrendStats st = model.stats(shown_.from, shown_.to);
    timeAxis_->setFormat(shown_.width() > kMinute * 60 * 24 ? QStringLiteral("MM-dd hh:mm")
                                                            : QStringLiteral("hh:mm:ss"));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(shown_.from + wallOffset_),
                        QDateTime::fromMSecsSinceEpoch(shown_.to + wallOffset_));
    if (st.count > 0) {
        // Half a degree above and below, so a steady value is not a line on the frame.
        valueAxis_->setRange(std::floor(st.min - 0.5), std::ceil(st.max + 0.5));
        valueAxis_->applyNiceNumbers();
    }
    curve_->setView(shown_, valueAxis_->min(), valueAxis_->max());

    QString text = tr("最新: ");
    if (!last)
        text += QStringLiteral("—");
    else if (last->isError())
        text += tr("错误");
    else
        text += Celsius(last->celsius);
    if (st.count > 0)
        text += QStringLiteral("    ") +
                tr("最小: %1    最大: %2    平均: %3")
                    .arg(Celsius(st.min), Celsius(st.max),
                         QString::number(st.mean, 'f', 2) + QStringLiteral(" °C"));
    if (st.errors > 0)
        text += QStringLiteral("    ") + tr("错误: %1 次").arg(st.errors);
    stats_->setText(text);
    ++frames_;
}

QString frmTrend::statsText() const {
    return stats_->text();
}

QString frmTrend::readoutText() const {
    return readout_->text();
}

bool frmTrend::OnPlot(const QPoint& viewPos, QPointF* chartPos) const {
    *chartPos = chart_->mapFromScene(view_->mapToScene(viewPos));
    return chart_->plotArea().contains(*chartPos);
}

void frmTrend::ShowReadout(const QPoint& viewPos) {
    QPointF at;
    std::optional<TrendSample> s;
    if (OnPlot(viewPos, &at))
        s = shownTrend().nearest(curve_->tickAt(at.x()), shown_.from, shown_.to);
    if (!s) {
        readout_->clear();
        return;
    }
    readout_->setText(tr("光标: %1    %2")
                          .arg(QDateTime::fromMSecsSinceEpoch(s->ms).toString(
                                   QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                               s->isError() ? tr("错误") : Celsius(s->celsius)));
}

bool frmTrend::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            QPointF at;
            const double notches = e->angleDelta().y() / kNotch;
            if (notches != 0 && OnPlot(e->position().toPoint(), &at))
                Hold(Zoomed(shown_, curve_->tickAt(at.x()), std::pow(kZoomPerNotch, notches)));
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            QPointF at;
            if (e->button() == Qt::LeftButton && OnPlot(e->position().toPoint(), &at)) {
                drag_.emplace(at.x(), shown_);
                view_->viewport()->setCursor(Qt::ClosedHandCursor);
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (drag_ && (e->buttons() & Qt::LeftButton)) {
                QPointF at;
                OnPlot(e->position().toPoint(), &at);
                const qreal width = std::max<qreal>(1, chart_->plotArea().width());
                const TrendSpan from = drag_->second;
                // The time under the pointer goes with it: dragging right shows earlier samples.
                Hold(Panned(from, -qint64(std::llround((at.x() - drag_->first) / width *
                                                       double(from.width())))));
            }
            ShowReadout(e->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (drag_) {
                drag_.reset();
                view_->viewport()->unsetCursor();
            }
            return true;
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

void frmTrend::ClearCurve() {
    feed_.model().Clear();
    readout_->clear();
    Follow();
}

bool frmTrend::OpenCsv(const QString& path, QString* error) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    int badLine = 0;
    const auto samples = TemperatureTrend::ReadCsv(in, &badLine);
    if (!samples) {
        if (error)
            *error =
                badLine == 0 ? tr("文件是空的") : tr("第 %1 行不是温度曲线的数据").arg(badLine);
        return false;
    }
    TemperatureTrend shown;
    for (const TrendSample& s : *samples)
        shown.Add(s.tick, s.ms, s.celsius);
    file_ = std::move(shown);
    fileName_ = QFileInfo(path).fileName();
    readout_->clear();
    SyncSource();
    // The whole file, whatever span the live curve had.
    const QSignalBlocker block(span_);
    span_->setCurrentIndex(kAllSpans);
    Follow();
    return true;
}

void frmTrend::ShowLive() {
    file_.reset();
    fileName_.clear();
    readout_->clear();
    SyncSource();
    Follow();
}

bool frmTrend::SaveCsv(const QString& path, QString* error) const {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !shownTrend().WriteCsv(out, shown_.from, shown_.to) ||
        !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

bool frmTrend::SavePng(const QString& path) const {
    return view_->grab().save(path, "PNG");
}

QString frmTrend::SuggestedPath(const QString& suffix) const {
    return QDir::homePath() + QStringLiteral("/tqm8lk-") +
           QDateTime::fromMSecsSinceEpoch(shown_.to + wallOffset_)
               .toString(QStringLiteral("yyyy-MM-dd-hhmmss")) +
           suffix;
}

void frmTrend::AskSaveCsv() {
    const QString path = files_.SaveFileName(tr("保存为CSV"), SuggestedPath(QStringLiteral(".csv")),
                                             tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveCsv(path, &error))
        dialogs_.Show(Dialogs::Icon::Warning, tr("保存失败!") + QStringLiteral("\r\n") +
                                                  QDir::toNativeSeparators(path) +
                                                  QStringLiteral("\r\n") + error);
}

void frmTrend::AskSavePng() {
    const QString path = files_.SaveFileName(tr("保存为PNG"), SuggestedPath(QStringLiteral(".png")),
                                             tr("PNG 图像 (*.png)"));
    if (path.isEmpty())
        return;
    if (!SavePng(path))
        dialogs_.Show(Dialogs::Icon::Warning,
                      tr("保存失败!") + QStringLiteral("\r\n") + QDir::toNativeSeparators(path));
}

void frmTrend::AskOpenCsv() {
    const QString path =
        files_.OpenFileName(tr("打开CSV"), QDir::homePath(), tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!OpenCsv(path, &error))
        dialogs_.Show(Dialogs::Icon::Warning, tr("打开失败!") + QStringLiteral("\r\n") +
                                                  QDir::toNativeSeparators(path) +
                                                  QStringLiteral("\r\n") + error);
}

}  // namespace tqm
