/*
 * Runs a calibration of one module over the main window's open port, from typed inputs to a
 * certificate that can be saved. Start checks the line and the inputs, builds a fresh Calibration
 * and connects its signals to the status label, bar and list of readings; Finished turns the
 * result into a certificate, which ShowPage paints and SavePdf and SaveCsv write. The calibration
 * is handed a Line, which forwards its requests to the shared request cycle and keeps its waits on
 * one timer. Both can hold callbacks into the calibration, so the destructor cancels a running one
 * before freeing it.
 */
#include "app/frm_calibration.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "calibration/certificate_pdf.h"
#include "serial/timer.h"
#include "settings/record_settings.h"
#include "settings/settings_store.h"
#include "window/control_names.h"
#include "window/dialogs.h"
#include "window/end_message.h"
#include "window/file_dialogs.h"
#include "window/form_state.h"
#include "window/request_cycle.h"
#include "window/save_report.h"
#include "window/setting_write_record.h"

namespace tqm {

namespace {
// The reference's range; one step below it stands for "not typed yet".
constexpr double kMaxReferenceC = 200;
// This is the minimum of a box with two decimals, so -200.00 is the lowest reference that passes
// the check in Start.
constexpr double kNoReferenceC = -200.01;
}  // namespace

// The calibration over the main window's request cycle; its waits on the window's timer.
class frmCalibration::Line : public CalibrationLine {
  public:
    // Makes a one-shot wait out of a repeating timer: the tick switches the timer off before
    // running the continuation, so it stays off unless that continuation asks for another wait.
    Line(RequestCycle& requests, Timer& timer) : requests_(requests), timer_(timer) {
        tick_ = timer_.Tick.connect([this] {
            timer_.setEnabled(false);
            // Taken out and cleared before the call, because the continuation may itself call
            // After; clearing afterwards would wipe the wait it had just stored.
            if (auto then = std::move(then_)) {
                then_ = nullptr;
                then();
            }
        });
    }
    // The timer is held by reference and can outlive this object, so the handler capturing `this`
    // has to be disconnected here.
    ~Line() override {
        timer_.setEnabled(false);
        timer_.Tick.disconnect(tick_);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    void Submit(const Request& request, std::uint32_t timeoutMs,
                std::function<void(const Outcome&)> done) override {
        if (!requests_.portOpen()) {
            // Closed meanwhile: the outcome comes on the next tick, never inside this call.
            After(1, [done = std::move(done)] {
                Outcome closed;
                closed.kind = Outcome::Kind::Cancelled;
                done(closed);
            });
            return;
        }
        requests_.Submit(request, std::move(done), timeoutMs);
    }
    // Holds one continuation at a time: a second call before the tick replaces the first, which
    // then never runs. Submit's closed-port path uses the same slot.
    void After(std::uint32_t ms, std::function<void()> then) override {
        then_ = std::move(then);
        timer_.setInterval(static_cast<int>(ms));
        timer_.setEnabled(true);
    }

  private:
    RequestCycle& requests_;
    Timer& timer_;
    std::function<void()> then_;
    int tick_ = 0;
};

// Builds the form, the live view and the certificate preview. The Line made at the end lives as
// long as the window and serves each calibration in turn.
frmCalibration::frmCalibration(const Window& window, Timer& timer, QWidget* parent)
    : QWidget(parent, Qt::Window), window_(window), timer_(timer) {
    setObjectName(QStringLiteral("frmCalibration"));
    setWindowTitle(tr("校准"));
    const auto spin = [this](double min, double max, double value) {
        auto* box = new QDoubleSpinBox(this);
        box->setRange(min, max);
        box->setDecimals(2);
        box->setSingleStep(0.01);
        // Set after the range, since Qt clamps a value to the current one: with the default range
        // of 0 to 99.99, -200.01 would become 0.
        box->setValue(value);
        box->setSuffix(QStringLiteral(" °C"));
        return box;
    };
    CalibrationSettings defaults;
    LoadCalibrationDefaults(window_.settings, defaults, intervalDays_);
    // The box starts on no value: a calibration against a reference nobody typed would certify
    // the module against a guess.
    reference_ = spin(kNoReferenceC, kMaxReferenceC, kNoReferenceC);
    // Qt shows this text in place of the number while the box is at its minimum, so the untyped
    // state reads as a prompt.
    reference_->setSpecialValueText(tr("请输入"));
    reference_->setObjectName(QStringLiteral("reference"));
    instrument_ = new QLineEdit(this);
    // Zero is the minimum and reads as "not given"; Start then passes no uncertainty from the box.
    uncertainty_ = spin(0, 10, 0);
    uncertainty_->setSpecialValueText(tr("未给出"));
    tolerance_ = spin(0, 10, defaults.toleranceC);
    operator_ = new QLineEdit(window_.settings.GetSetting(QStringLiteral("Calibration"),
                                                          QStringLiteral("Operator"), QString()),
                              this);
    // The workstation, as records name it: [Records] Station, else the host's name.
    station_ = new QLineEdit(LoadRecordSettings(window_.settings).station, this);
    station_->setObjectName(QStringLiteral("station"));

    auto* form = new QFormLayout;
    form->addRow(tr("参考值"), reference_);
    form->addRow(tr("参考仪器编号"), instrument_);
    form->addRow(tr("不确定度"), uncertainty_);
    form->addRow(tr("允差"), tolerance_);
    form->addRow(tr("操作员"), operator_);
    form->addRow(tr("工位"), station_);

    start_ = new QPushButton(tr("开始"), this);
    savePdf_ = new QPushButton(tr("保存 PDF…"), this);
    saveCsv_ = new QPushButton(tr("保存 CSV…"), this);
    savePdf_->setEnabled(false);
    saveCsv_->setEnabled(false);
    // One button both starts and stops; running() is asked at each click, so the choice does not
    // depend on the button's text.
    connect(start_, &QPushButton::clicked, this, [this] { running() ? Stop() : Start(); });
    connect(savePdf_, &QPushButton::clicked, this, [this] { SavePdf(); });
    connect(saveCsv_, &QPushButton::clicked, this, [this] { SaveCsv(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addStretch();
    buttons->addWidget(savePdf_);
    buttons->addWidget(saveCsv_);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    status_ = new QLabel(this);
    readings_ = new QPlainTextEdit(this);
    readings_->setReadOnly(true);
    readings_->setMaximumBlockCount(2000);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addLayout(buttons);
    left->addWidget(progress_);
    left->addWidget(status_);
    left->addWidget(new QLabel(tr("读数"), this));
    left->addWidget(readings_, 1);

    preview_ = new QLabel(this);
    preview_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    preview_->setText(tr("校准结束后在此显示证书"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(preview_);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(620);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addWidget(scroll, 1);
    line_ = std::make_unique<Line>(window_.requests, timer_);
}

// The work is done in the body, while line_ and the labels still exist, so a handler reached by
// the cancelled outcome still finds its targets.
frmCalibration::~frmCalibration() {
    // The calibration's continuations are queued in the request cycle and the timer: they must
    // find nothing to run once the window is gone.
    if (running())
        window_.requests.Reset(Outcome::Kind::Cancelled);
    calibration_.reset();
}

// The line text is optional: calling an empty std::function would throw, and an empty text leaves
// the plain title without a dash.
void frmCalibration::UpdateTitle() {
    const QString line = lineText_ ? lineText_() : QString();
    setWindowTitle(line.isEmpty() ? tr("校准") : tr("校准") + QStringLiteral(" — ") + line);
}

void frmCalibration::showEvent(QShowEvent* event) {
    UpdateTitle();
    QWidget::showEvent(event);
}

// A finished calibration is kept until the next start, so the pointer alone does not tell whether
// one is under way.
bool frmCalibration::running() const {
    return calibration_ && calibration_->running();
}

// All checks come before anything is changed: a refused start leaves the last certificate, its
// page and the readings as they were.
void frmCalibration::Start() {
    if (running())
        return;
    // A scan opens the port at one setting after another; the calibration's readings would go
    // out at whichever is being tried.
    if (window_.requests.scanning()) {
        window_.dialogs.Show(Dialogs::Icon::Warning, tr("正在查找模块, 请先停止查找!"));
        return;
    }
    if (!window_.requests.portOpen()) {
        window_.dialogs.Show(Dialogs::Icon::Warning, tr("串口未打开!"));
        return;
    }
    if (reference_->value() <= kNoReferenceC) {
        window_.dialogs.Show(Dialogs::Icon::Warning, tr("请先输入参考值!"));
        reference_->setFocus();
        return;
    }
    bool ok = false;
    const int station = window_.form.text(names::kSlaveaddr).trimmed().toInt(&ok);
    // The range check also makes the later cast to eight bits lossless: 247 fits, while 300 would
    // turn into 44.
    if (!ok || station < 1 || station > 247) {
        window_.dialogs.Show(Dialogs::Icon::Warning, tr("请输入有效数字!"));
        return;
    }
    CalibrationSettings s;
    // Settings are loaded afresh for each run and the boxes then override them, so values without
    // a box, and the certificate interval, follow the current settings.
    LoadCalibrationDefaults(window_.settings, s, intervalDays_);
    s.referenceC = reference_->value();
    s.instrumentId = instrument_->text().trimmed();
    if (uncertainty_->value() > 0)
        s.uncertaintyC = uncertainty_->value();
    s.toleranceC = tolerance_->value();
    s.operatorName = operator_->text().trimmed();
    s.stationName = station_->text().trimmed();
    s.station = static_cast<std::uint8_t>(station);
    // As every request of the window: the time the exchange learned, within the line options'
    // ceiling.
    s.timeoutMs = 0;
    s.port = window_.form.text(names::kComboPort);
    window_.settings.SaveSetting(QStringLiteral("Calibration"), QStringLiteral("Operator"),
                                 s.operatorName);

    // Replaces the previous calibration, which running() has shown to be over. The wall clock is
    // passed here, so one set later applies from the next run.
    calibration_ = std::make_unique<Calibration>(*line_, window_.records, s, wallClock_);
    calibration_->setCertificateIntervalDays(intervalDays_);
    // Dropped along with the page, so nothing from the previous run can be saved while this one is
    // going.
    certificate_.reset();
    page_ = QImage();
    preview_->setPixmap(QPixmap());
    preview_->setText(tr("校准结束后在此显示证书"));
    savePdf_->setEnabled(false);
    saveCsv_->setEnabled(false);
    readings_->clear();
    progress_->setValue(0);
    calibration_->PhaseChanged.connect([this](CalibrationPhase p) {
        // Indexed by the phase's numeric value, so the order must match CalibrationPhase: value 2
        // shows the third text, 写入偏移值. The texts are only marked here and translated when shown.
        static const char* const kPhase[] = {QT_TR_NOOP("读取模块设置"),
                                             QT_TR_NOOP("校准前读数: 等待稳定"),
                                             QT_TR_NOOP("写入偏移值"),
                                             QT_TR_NOOP("等待模块更新"),
                                             QT_TR_NOOP("校准后读数: 等待稳定"),
                                             QT_TR_NOOP("读回设置"),
                                             QT_TR_NOOP("完成")};
        status_->setText(tr(kPhase[static_cast<int>(p)]));
        progress_->setValue(calibration_->progress());
    });
    calibration_->Reading.connect([this](double c, CalibrationPhase p) {
        readings_->appendPlainText((p == CalibrationPhase::AsFound ? tr("校准前") : tr("校准后")) +
                                   QStringLiteral("  %1 °C").arg(c, 0, 'f', 1));
        progress_->setValue(calibration_->progress());
    });
    calibration_->Finished.connect([this](const CalibrationResult& r) { Finished(r); });
    // Set before the calibration starts: should it end within that call, Finished puts the text
    // back to 开始, and setting it afterwards would undo that. The signals are connected earlier for
    // the same reason.
    start_->setText(tr("停止"));
    UpdateTitle();
    calibration_->Start();
}

// Asks the calibration to stop and touches no widget; the button and the certificate change in
// Finished.
void frmCalibration::Stop() {
    if (running())
        calibration_->Stop();
}

// The switch has no default, so a compiler can warn when a new failure lacks a text; such a value
// would give an empty string.
QString frmCalibration::FailureShown(const CalibrationResult& r) const {
    switch (r.failure) {
        case CalibrationFailure::None:
            return tr("合格");
        case CalibrationFailure::Stopped:
            return tr("已停止");
        case CalibrationFailure::NoAnswer:
            return tr("通讯失败: %1").arg(r.detail);
        case CalibrationFailure::SensorError:
            return tr("传感器错误 (读数 -2048)");
        case CalibrationFailure::NeverStable:
            return tr("读数未能稳定");
        case CalibrationFailure::OffsetOutOfRange:
            // The offset is counted in tenths of a degree: 135 is shown as 13.5. Dividing by 10.0
            // rather than 10 keeps that last digit.
            return tr("所需偏移值 %1 °C 超出模块范围 (-12.8 … 12.7 °C), 未写入")
                .arg(r.offsetNeeded.value_or(0) / 10.0, 0, 'f', 1);
        case CalibrationFailure::WriteRefused:
            return tr("模块未接受偏移值");
        case CalibrationFailure::OffsetNotKept:
            return tr("读回的偏移值与写入的不同");
        case CalibrationFailure::OutOfTolerance:
            return tr("校准后读数超出允差");
    }
    return QString();
}

// Runs from the calibration's own signal, so calibration_ must not be replaced or freed in here. A
// certificate is made for every result that arrives, whatever its failure.
void frmCalibration::Finished(const CalibrationResult& r) {
    start_->setText(tr("开始"));
    progress_->setValue(calibration_->progress());
    status_->setText(EndMessage(r.end, tr("合格"), tr("不合格: %1"), FailureShown(r)));
    if (!calibration_->recordLost().isEmpty())
        status_->setText(status_->text() + QStringLiteral("; ") +
                         RecordLostText(calibration_->recordLost()));
    // The settings come from the calibration, not from the boxes, which stay editable during a run
    // and may no longer hold what was used.
    certificate_ = std::make_unique<Certificate>(
        MakeCertificate(calibration_->settings(), r, calibration_->record(), intervalDays_));
    ShowPage();
    savePdf_->setEnabled(true);
    saveCsv_->setEnabled(true);
}

// Needs a certificate. The page is painted once into page_, which page() returns, and the preview
// shows a copy of it.
void frmCalibration::ShowPage() {
    // A4 at 72 pixels an inch: the page as the PDF lays it out.
    page_ = QImage(595, 842, QImage::Format_RGB32);
    page_.setDevicePixelRatio(1);
    page_.fill(Qt::white);
    QPainter p(&page_);
    PaintCertificate(p, *certificate_, QRectF(0, 0, page_.width(), page_.height()));
    // Ended before the image is copied, so the pixmap gets the finished page and no painter is
    // still active on it.
    p.end();
    preview_->setPixmap(QPixmap::fromImage(page_));
}

// Returns false without a message when there is no certificate or the dialog was cancelled; an
// actual attempt is reported through ReportSave, success or not.
bool frmCalibration::SavePdf() {
    if (!certificate_)
        return false;
    const QString path = window_.files.SaveFileName(
        tr("保存证书"), QStringLiteral("certificate.pdf"), tr("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return false;
    QString why;
    const bool ok = SaveCertificatePdf(*certificate_, path, why);
    return ReportSave(window_.dialogs, ok, tr("证书 PDF"), path, why);
}

// Writes the same stored certificate as SavePdf, so the two files agree even if the boxes were
// edited in between.
bool frmCalibration::SaveCsv() {
    if (!certificate_)
        return false;
    const QString path = window_.files.SaveFileName(
        tr("保存证书"), QStringLiteral("certificate.csv"), tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    QString why;
    const bool ok = SaveCertificateCsv(*certificate_, path, why);
    return ReportSave(window_.dialogs, ok, tr("证书 CSV"), path, why);
}

}  // namespace tqm
