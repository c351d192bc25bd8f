/*
 * Collects a calibration's inputs, hands them to a CalibrationPanel and shows what the panel
 * reports. Start packs the boxes into an Inputs value; from then on the panel's signals drive the
 * view: Changed redraws the rows, Reading appends a line, ReferenceWanted asks for the next
 * set-point's reference and Finished leads to Ended. Ended paints the selected module's
 * certificate and enables the saves when there is one. Table rows and the panel's certificates
 * share their indices, which is how a selected row finds its certificate.
 */
#include "app/windows/frm_calibration.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "calibration/certificate_pdf.h"
#include "window/calibration_panel.h"

namespace tqm {

namespace {
// The reference's range; one step below it stands for "not typed yet".
constexpr double kMaxReferenceC = 200;
// A box rounds its value to its decimals, so this and the two constants below must have no more
// decimals than their box, or the "greater than" tests in Start and NextPoint would misjudge an
// untouched box. Here -200.00 is the lowest value that counts as typed.
constexpr double kNoReferenceC = -200.01;
// Ambient and humidity: one step below the range stands for "not given".
constexpr double kNoAmbientC = -40.1;
// Zero percent is thus a reading that can be given, distinct from an empty box.
constexpr double kNoHumidity = -1;
}  // namespace

// Builds the boxes, the table and the preview, then connects the panel's signals last, when the
// widgets their handlers use exist.
frmCalibration::frmCalibration(CalibrationPanel& panel, FileDialogs& files, QWidget* parent)
    : QWidget(parent, Qt::Window), panel_(panel), files_(files) {
    setObjectName(QStringLiteral("frmCalibration"));
    setWindowTitle(tr("校准"));
    panel_.setPdfWriter(&SaveCertificatePdf);
    // The decimals are set before the value so that it is rounded to them. A box's minimum doubles
    // as its "no value" state where a special text is set, since Qt shows that text at the
    // minimum.
    const auto spin = [this](double min, double max, double value, const QString& suffix,
                             int decimals = 2) {
        auto* box = new QDoubleSpinBox(this);
        box->setRange(min, max);
        box->setDecimals(decimals);
        box->setSingleStep(decimals == 2 ? 0.01 : 1);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    const QString degrees = QStringLiteral(" °C");
    // The tolerance, operator, station, customer and authoriser start from the panel's defaults;
    // the other boxes start empty, at "not given" or at a fixed value.
    const CalibrationPanel::Inputs defaults = panel_.Defaults();
    // The box starts on no value: a calibration against a reference nobody typed would certify
    // the module against a guess.
    reference_ = spin(kNoReferenceC, kMaxReferenceC, kNoReferenceC, degrees);
    reference_->setSpecialValueText(tr("请输入"));
    reference_->setObjectName(QStringLiteral("reference"));
    instrument_ = new QLineEdit(this);
    // Zero stands for "not given" here, and Start then leaves the uncertainty unset instead of
    // passing 0.
    uncertainty_ = spin(0, 10, 0, degrees);
    uncertainty_->setSpecialValueText(tr("未给出"));
    tolerance_ = spin(0, 10, defaults.toleranceC, degrees);
    operator_ = new QLineEdit(defaults.operatorName, this);
    station_ = new QLineEdit(defaults.stationName, this);
    station_->setObjectName(QStringLiteral("station"));
    stations_ = new QLineEdit(this);
    stations_->setObjectName(QStringLiteral("stations"));
    stations_->setPlaceholderText(tr("主窗口的地址"));
    found_button_ = new QPushButton(tr("总线上找到的"), this);
    found_button_->setObjectName(QStringLiteral("foundStations"));
    // Without a callback from setFoundStations the button does nothing; with one, its text
    // replaces what was typed.
    connect(found_button_, &QPushButton::clicked, this, [this] {
        if (found_)
            stations_->setText(found_());
    });
    auto* stationsRow = new QHBoxLayout;
    stationsRow->addWidget(stations_, 1);
    stationsRow->addWidget(found_button_);
    setPoints_ = new QSpinBox(this);
    setPoints_->setRange(1, 10);
    setPoints_->setValue(1);

    ambient_ = spin(kNoAmbientC, 80, kNoAmbientC, degrees, 1);
    ambient_->setSpecialValueText(tr("未给出"));
    humidity_ = spin(kNoHumidity, 100, kNoHumidity, QStringLiteral(" %"), 0);
    humidity_->setSpecialValueText(tr("未给出"));
    referenceCertificate_ = new QLineEdit(this);
    // A date box cannot be empty, so this check box says whether the date counts. Start passes the
    // date on when it is ticked.
    hasReferenceDue_ = new QCheckBox(this);
    referenceDue_ = new QDateEdit(QDate::currentDate(), this);
    referenceDue_->setCalendarPopup(true);
    referenceDue_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    referenceDue_->setEnabled(false);
    connect(hasReferenceDue_, &QCheckBox::toggled, referenceDue_, &QWidget::setEnabled);
    auto* dueRow = new QHBoxLayout;
    dueRow->addWidget(hasReferenceDue_);
    dueRow->addWidget(referenceDue_, 1);
    customer_ = new QLineEdit(defaults.customer, this);
    authoriser_ = new QLineEdit(defaults.authoriser, this);
    stability_ = spin(0, 10, 0, degrees);
    uniformity_ = spin(0, 10, 0, degrees);

    auto* form = new QFormLayout;
    form->addRow(tr("参考值"), reference_);
    form->addRow(tr("参考仪器编号"), instrument_);
    form->addRow(tr("不确定度"), uncertainty_);
    form->addRow(tr("允差"), tolerance_);
    form->addRow(tr("操作员"), operator_);
    form->addRow(tr("工位"), station_);
    form->addRow(tr("模块地址"), stationsRow);
    form->addRow(tr("设定点数"), setPoints_);
    auto* lab = new QFormLayout;
    lab->addRow(tr("环境温度"), ambient_);
    lab->addRow(tr("相对湿度"), humidity_);
    lab->addRow(tr("参考仪器证书"), referenceCertificate_);
    lab->addRow(tr("参考仪器有效期"), dueRow);
    lab->addRow(tr("客户"), customer_);
    lab->addRow(tr("批准人"), authoriser_);
    lab->addRow(tr("恒温槽稳定性"), stability_);
    lab->addRow(tr("恒温槽均匀性"), uniformity_);
    auto* forms = new QHBoxLayout;
    forms->addLayout(form, 1);
    forms->addLayout(lab, 1);

    start_ = new QPushButton(tr("开始"), this);
    next_ = new QPushButton(tr("下一设定点"), this);
    next_->setEnabled(false);
    savePdf_ = new QPushButton(tr("保存 PDF…"), this);
    saveCsv_ = new QPushButton(tr("保存 CSV…"), this);
    saveAll_ = new QPushButton(tr("保存全部证书…"), this);
    // These stay disabled until Ended finds at least one certificate, and Start disables them
    // again for the next run.
    for (QPushButton* b : {savePdf_, saveCsv_, saveAll_})
        b->setEnabled(false);
    // One button serves both ways: it stops a run that is measuring or waiting for a reference,
    // and starts one in any other state. Its label is changed separately, in Start and Ended.
    connect(start_, &QPushButton::clicked, this, [this] {
        panel_.state() == CalibrationPanel::State::Running ||
                panel_.state() == CalibrationPanel::State::AwaitingReference
            ? Stop()
            : Start();
    });
    connect(next_, &QPushButton::clicked, this, [this] { NextPoint(); });
    connect(savePdf_, &QPushButton::clicked, this, [this] { SavePdf(); });
    connect(saveCsv_, &QPushButton::clicked, this, [this] { SaveCsv(); });
    connect(saveAll_, &QPushButton::clicked, this, [this] { SaveAll(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(next_);
    buttons->addStretch();
    buttons->addWidget(savePdf_);
    buttons->addWidget(saveCsv_);
    buttons->addWidget(saveAll_);

    // The nine columns must match the labels below and the cells array and loop bound in ShowRows.
    table_ = new QTableWidget(0, 9, this);
    table_->setObjectName(QStringLiteral("stationsTable"));
    table_->setHorizontalHeaderLabels({tr("地址"), tr("模块 ID"), tr("状态"), tr("校准前"),
                                       tr("偏移值"), tr("校准后"), tr("U (k=2)"), tr("结论"),
                                       tr("原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each column as wide as its header and cells, the reason taking what is left.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A row picked once the run is done shows that module's certificate.
    connect(table_, &QTableWidget::currentCellChanged, this, [this] {
        // The current cell can also change before there are certificates, and ShowPage
        // dereferences the result, so this test is needed.
        if (certificate() != nullptr)
            ShowPage();
    });

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    status_ = new QLabel(this);
    readings_ = new QPlainTextEdit(this);
    readings_->setReadOnly(true);
    // Beyond 2000 lines the oldest are dropped, which bounds the memory a long run takes.
    readings_->setMaximumBlockCount(2000);

    auto* left = new QVBoxLayout;
    left->addLayout(forms);
    left->addLayout(buttons);
    left->addWidget(progress_);
    left->addWidget(status_);
    left->addWidget(table_, 1);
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

    // The destructor disconnects by position, so the order of these four pushes must match the
    // indices used there.
    connections_.push_back(panel_.Changed.connect([this] { ShowRows(); }));
    connections_.push_back(panel_.Reading.connect([this](std::size_t row, double c,
                                                         CalibrationPhase p) {
        const QString phase = p == CalibrationPhase::AsFound ? tr("校准前") : tr("校准后");
        const QString value = QStringLiteral("  %1 °C").arg(c, 0, 'f', 1);
        // With one module a line reads like "校准前  21.5 °C"; with more, the address goes in front,
        // as in "地址 3  校准前  21.5 °C".
        readings_->appendPlainText(panel_.rows() == 1 ? phase + value
                                                      : tr("地址 %1").arg(panel_.row(row).station) +
                                                            QStringLiteral("  ") + phase + value);
        // Taking the larger value keeps the bar from moving back during a run: at 40, a reported
        // 35 leaves it at 40. Start resets it to 0.
        progress_->setValue(std::max(progress_->value(), panel_.progress()));
    }));
    connections_.push_back(panel_.ReferenceWanted.connect([this] {
        ShowRows();
        next_->setEnabled(true);
        // Emptying the box keeps the previous set-point's reference from being sent again by
        // mistake; NextPoint refuses until a new one is typed.
        reference_->setValue(kNoReferenceC);
        reference_->setFocus();
    }));
    connections_.push_back(panel_.Finished.connect([this] { Ended(); }));
}

// The handlers capture this and the panel is not owned, so each is taken off its own signal before
// the window goes.
frmCalibration::~frmCalibration() {
    panel_.Changed.disconnect(connections_[0]);
    panel_.Reading.disconnect(connections_[1]);
    panel_.ReferenceWanted.disconnect(connections_[2]);
    panel_.Finished.disconnect(connections_[3]);
}

void frmCalibration::setWallClock(std::function<QDateTime()> clock) {
    panel_.setWallClock(std::move(clock));
}

void frmCalibration::UpdateTitle() {
    const QString line = lineText_ ? lineText_() : QString();
    setWindowTitle(line.isEmpty() ? tr("校准") : tr("校准") + QStringLiteral(" — ") + line);
}

void frmCalibration::showEvent(QShowEvent* event) {
    UpdateTitle();
    QWidget::showEvent(event);
}

bool frmCalibration::running() const {
    return panel_.running();
}

// Maps the current row to a certificate index, falling back to 0. With three certificates, row 2
// gives 2, while -1 (no row) and 3 give 0. It also gives 0 when there are none, so a caller that
// indexes must check for an empty list first.
std::size_t frmCalibration::Selected() const {
    const int row = table_->currentRow();
    return row > 0 && static_cast<std::size_t>(row) < panel_.certificates().size()
               ? static_cast<std::size_t>(row)
               : 0;
}

// The pointer goes into the panel's own list, so use it at once and do not keep it across a run.
const Certificate* frmCalibration::certificate() const {
    return panel_.certificates().empty() ? nullptr : &panel_.certificates()[Selected()];
}

// Optional inputs are assigned when their box is off its "no value" setting; otherwise the field
// keeps the state Inputs gives it. A missing reference is left for the panel to refuse.
void frmCalibration::Start() {
    CalibrationPanel::Inputs in;
    if (reference_->value() > kNoReferenceC)
        in.referenceC = reference_->value();
    in.instrumentId = instrument_->text();
    if (uncertainty_->value() > 0)
        in.uncertaintyC = uncertainty_->value();
    in.toleranceC = tolerance_->value();
    in.operatorName = operator_->text();
    in.stationName = station_->text();
    in.stations = stations_->text();
    in.setPoints = setPoints_->value();
    if (ambient_->value() > kNoAmbientC)
        in.ambientC = ambient_->value();
    if (humidity_->value() > kNoHumidity)
        in.humidityPercent = humidity_->value();
    in.referenceCertificate = referenceCertificate_->text();
    if (hasReferenceDue_->isChecked())
        in.referenceDue = referenceDue_->date();
    in.customer = customer_->text();
    in.authoriser = authoriser_->text();
    in.bathStabilityC = stability_->value();
    in.bathUniformityC = uniformity_->value();

    // The old page, readings and progress are cleared before the panel starts, so whatever it
    // signals from within Start lands in fresh views and is not wiped afterwards.
    page_ = QImage();
    preview_->setPixmap(QPixmap());
    preview_->setText(tr("校准结束后在此显示证书"));
    for (QPushButton* b : {savePdf_, saveCsv_, saveAll_})
        b->setEnabled(false);
    readings_->clear();
    progress_->setValue(0);
    const CalibrationPanel::Refusal why = panel_.Start(in);
    if (why == CalibrationPanel::Refusal::NoReference)
        reference_->setFocus();
    // Asking for the state rather than the refusal also covers a run that has ended by the time
    // Start returns: the button then keeps the label Ended gave it.
    if (!running())
        return;
    start_->setText(tr("停止"));
    UpdateTitle();
    ShowRows();
}

// Sends the typed reference for the waiting set-point. A box still on its "no value" minimum gets
// the focus and nothing is sent.
void frmCalibration::NextPoint() {
    if (reference_->value() <= kNoReferenceC) {
        reference_->setFocus();
        return;
    }
    // The button is disabled when the panel accepts the value; if it does not, the user can
    // correct it and press again.
    if (panel_.NextPoint(reference_->value()))
        next_->setEnabled(false);
}

// The buttons are left alone here; they change in Ended, when the panel signals Finished.
void frmCalibration::Stop() {
    panel_.Stop();
}

// Brings the status, progress and table up to date in place. Items are made once and reused, so
// the selected row survives the frequent updates of a run.
void frmCalibration::ShowRows() {
    status_->setText(panel_.statusText());
    progress_->setValue(std::max(progress_->value(), panel_.progress()));
    const int n = static_cast<int>(panel_.rows());
    if (table_->rowCount() != n)
        table_->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const CalibrationPanel::Row r = panel_.row(static_cast<std::size_t>(i));
        const QString cells[] = {QString::number(r.station),
                                 r.moduleId,
                                 r.state,
                                 r.asFound,
                                 r.offset,
                                 r.asLeft,
                                 r.uncertainty,
                                 r.verdict,
                                 r.reason};
        for (int col = 0; col < 9; ++col) {
            QTableWidgetItem* item = table_->item(i, col);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                table_->setItem(i, col, item);
            }
            // Setting a text makes the table recompute the widths of columns sized to their
            // contents, so unchanged cells are skipped.
            if (item->text() != cells[col])
                item->setText(cells[col]);
        }
    }
}

void frmCalibration::Ended() {
    start_->setText(tr("开始"));
    next_->setEnabled(false);
    ShowRows();
    // ShowRows lets the bar only rise, so the final value is set directly: a bar at 60 falls to
    // whatever lower figure the panel ends on.
    progress_->setValue(panel_.progress());
    // A run that ended without a certificate leaves the preview text and the disabled save buttons
    // as Start set them.
    if (panel_.certificates().empty())
        return;
    ShowPage();
    for (QPushButton* b : {savePdf_, saveCsv_, saveAll_})
        b->setEnabled(true);
}

// Needs at least one certificate, as certificate() is dereferenced unchecked; both callers test
// for that first.
void frmCalibration::ShowPage() {
    // A4 at 72 pixels an inch: the page as the PDF lays it out.
    page_ = QImage(595, 842, QImage::Format_RGB32);
    // At a ratio of 1 the painter's units are the image's pixels, so the rectangle passed below
    // covers the whole page.
    page_.setDevicePixelRatio(1);
    page_.fill(Qt::white);
    QPainter p(&page_);
    PaintCertificate(p, *certificate(), QRectF(0, 0, page_.width(), page_.height()));
    // The painter must let go of the image before it is converted for the preview.
    p.end();
    preview_->setPixmap(QPixmap::fromImage(page_));
}

// This and SaveCsv use the same index as the preview, so the file saved belongs to the module
// whose page is shown.
bool frmCalibration::SavePdf() {
    return panel_.SavePdf(files_, Selected());
}

bool frmCalibration::SaveCsv() {
    return panel_.SaveCsv(files_, Selected());
}

bool frmCalibration::SaveAll() {
    return panel_.SaveAll(files_);
}

}  // namespace tqm
