#include "app/frm_trend.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QValueAxis>
#include <algorithm>

#include "config/dialogs.h"
#include "config/file_dialogs.h"
#include "config/trend_feed.h"

namespace tqm {

namespace {

constexpr qint64 kMinute = qint64(60) * 1000;
// Runs beyond this many (a sensor failing every other reading) are joined into the last line:
// each run is a series of its own, and thousands of series would stall the chart.
constexpr std::size_t kMaxRuns = 200;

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
    setWindowTitle(tr("温度曲线"));
    resize(800, 480);

    MakeControls();
    MakeChart();
    LayOut();
    ConnectControls();

    redrawConn_ = feed_.Redraw.connect([this] {
        if (!paused() && isVisible())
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
    csv_ = new QPushButton(tr("保存为CSV"), this);
    csv_->setObjectName(QStringLiteral("saveCsv"));
    png_ = new QPushButton(tr("保存为PNG"), this);
    png_->setObjectName(QStringLiteral("savePng"));
    stats_ = new QLabel(this);
    stats_->setObjectName(QStringLiteral("stats"));
    stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("chart"));
    view_->setRenderHint(QPainter::Antialiasing, false);
}

void frmTrend::LayOut() {
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("时间范围"), this));
    bar->addWidget(span_);
    bar->addWidget(pause_);
    bar->addSpacing(12);
    bar->addWidget(poll_);
    bar->addWidget(pollSeconds_);
    bar->addStretch(1);
    bar->addWidget(csv_);
    bar->addWidget(png_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(stats_);
    layout->addWidget(view_, 1);
}

void frmTrend::ConnectControls() {
    connect(span_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            Redraw();
    });
    connect(poll_, &QCheckBox::toggled, this, [this](bool on) {
        feed_.setPolling(on, pollSeconds_->value());
        SyncPolling();
    });
    connect(pollSeconds_, &QSpinBox::valueChanged, this, [this](int s) {
        if (feed_.polling())
            feed_.setPolling(true, s);
    });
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

void frmTrend::SyncPolling() {
    const QSignalBlocker block(poll_);
    poll_->setChecked(feed_.polling());
}

void frmTrend::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The number of columns changed: Decimate again for the new width.
    if (!paused())
        Redraw();
}

void frmTrend::Redraw() {
    const TemperatureTrend& model = feed_.model();
    const qint64 span = spans()[std::size_t(std::clamp(span_->currentIndex(), 0, 3))];
    const auto last = model.last();
    to_ = std::max(feed_.nowTick(), last ? last->tick : 0);
    from_ = span > 0 ? to_ - span : (model.empty() ? to_ - kMinute : model.at(0).tick);
    if (to_ <= from_)
        to_ = from_ + 1000;
    // The curve is placed by the monotonic clock; the axis reads it on the wall clock as it
    // is now.
    wallOffset_ = feed_.now() - feed_.nowTick();

    // One bucket a pixel column of the plot: at most two points a column.
    const int columns = std::max(50, int(chart_->plotArea().width()));
    ShowRuns(model.Decimate(from_, to_, columns));

    const TrendStats st = model.stats(from_, to_);
    timeAxis_->setFormat(to_ - from_ > kMinute * 60 * 24 ? QStringLiteral("MM-dd hh:mm")
                                                         : QStringLiteral("hh:mm:ss"));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(from_ + wallOffset_),
                        QDateTime::fromMSecsSinceEpoch(to_ + wallOffset_));
    if (st.count > 0) {
        // Half a degree above and below, so a steady value is not a line on the frame.
        valueAxis_->setRange(std::floor(st.min - 0.5), std::ceil(st.max + 0.5));
        valueAxis_->applyNiceNumbers();
    }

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

void frmTrend::ShowRuns(const std::vector<std::vector<QPointF>>& runs) {
    const std::size_t needed = std::min(runs.size(), kMaxRuns);
    while (series_.size() < needed) {
        auto* s = new QLineSeries(chart_);
        chart_->addSeries(s);
        s->attachAxis(timeAxis_);
        s->attachAxis(valueAxis_);
        if (!series_.empty())
            s->setPen(series_.front()->pen());
        series_.push_back(s);
    }
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (i >= needed) {
            if (series_[i]->count() > 0)
                series_[i]->clear();
            continue;
        }
        QList<QPointF> points(runs[i].begin(), runs[i].end());
        // Past the last series every further run joins it.
        if (i + 1 == kMaxRuns)
            for (std::size_t j = i + 1; j < runs.size(); ++j)
                points.append(QList<QPointF>(runs[j].begin(), runs[j].end()));
        for (QPointF& p : points)
            p.rx() += double(wallOffset_);
        series_[i]->replace(points);
    }
}

QString frmTrend::statsText() const {
    return stats_->text();
}

bool frmTrend::SaveCsv(const QString& path, QString* error) const {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !feed_.model().WriteCsv(out, from_, to_) ||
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

void frmTrend::AskSaveCsv() {
    const QString path =
        files_.SaveFileName(tr("保存为CSV"),
                            QDir::homePath() + QStringLiteral("/tqm8lk-") +
                                QDateTime::fromMSecsSinceEpoch(to_ + wallOffset_)
                                    .toString(QStringLiteral("yyyy-MM-dd-hhmmss")) +
                                QStringLiteral(".csv"),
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
    const QString path =
        files_.SaveFileName(tr("保存为PNG"),
                            QDir::homePath() + QStringLiteral("/tqm8lk-") +
                                QDateTime::fromMSecsSinceEpoch(to_ + wallOffset_)
                                    .toString(QStringLiteral("yyyy-MM-dd-hhmmss")) +
                                QStringLiteral(".png"),
                            tr("PNG 图像 (*.png)"));
    if (path.isEmpty())
        return;
    if (!SavePng(path))
        dialogs_.Show(Dialogs::Icon::Warning,
                      tr("保存失败!") + QStringLiteral("\r\n") + QDir::toNativeSeparators(path));
}

}  // namespace tqm
