/*
 * Builds the window that drives a line survey held by a SurveyPanel and shows its result as a
 * table. Option changes go straight to the panel and renew the estimate, and the buttons forward
 * to it. The panel answers through two signals: Changed renews the buttons, progress, phase and
 * title, while Finished also refills the table from the report. A table row's index doubles as the
 * index of its station in that report, so the two must stay in the same order.
 */
#include "app/windows/frm_bus.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bus/survey_table.h"
#include "bus/survey_verdicts.h"
#include "window/file_dialogs.h"
#include "window/save_report.h"
#include "window/survey_panel.h"

namespace tqm {

namespace {

// The survey's columns, the line's health (SurveyPanel::HealthColumns) before the evidence.
enum Column {
    // This order is shared by the header labels in the constructor and the cells built in
    // FillTable; change all three together.
    kAddress,
    kSettings,
    kId,
    kSensor,
    kTemperature,
    kVerdict,
    kHealth,
    // The health block starts at 6, so with n health columns the evidence sits at 6 + n and
    // kColumns is 7 + n.
    kEvidence = kHealth + SurveyPanel::kHealthColumns,
    kColumns
};

}  // namespace

// The initial values are put in the boxes before their signals are connected, so filling them does
// not write back to the panel. The final three calls bring in whatever report and state the panel
// already holds.
frmBus::frmBus(SurveyPanel& panel, FileDialogs& files, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), panel_(panel), files_(files), dialogs_(dialogs) {
    setObjectName(QStringLiteral("frmBus"));
    setWindowTitle(tr("总线"));
    estimate_ = new QLabel(this);
    estimate_->setObjectName(QStringLiteral("estimate"));
    estimate_->setWordWrap(true);
    only_ = new QCheckBox(tr("只试主窗口的波特率、校验位和停止位"), this);
    only_->setObjectName(QStringLiteral("onlyWindowSettings"));
    only_->setChecked(panel_.onlyWindowSettings());
    turnaround_ = new QSpinBox(this);
    turnaround_->setObjectName(QStringLiteral("turnaround"));
    turnaround_->setRange(0, static_cast<int>(SurveyPanel::kMaxTurnaroundMs));
    turnaround_->setValue(static_cast<int>(panel_.turnaroundMs()));
    turnaround_->setSuffix(QStringLiteral(" ms"));
    // At 0 the survey learns the turnaround from the answers to its broadcast probes.
    turnaround_->setSpecialValueText(tr("自动"));
    turnaround_->setToolTip(tr(
        "模块从收完请求到开始应答最多用的时间. 自动: 按模块应答广播的快慢计算每个地址的等待时间; "
        "有应答但没有地址应答时, 试设一个更大的值"));
    start_ = new QPushButton(tr("开始"), this);
    start_->setObjectName(QStringLiteral("start"));
    stop_ = new QPushButton(tr("停止"), this);
    stop_->setObjectName(QStringLiteral("stop"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 100);
    phase_ = new QLabel(this);
    phase_->setObjectName(QStringLiteral("phase"));
    phase_->setWordWrap(true);
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("stations"));
    // Six fixed labels, then the health labels, then the evidence, which makes kColumns labels as
    // long as HealthColumns() returns kHealthColumns of them.
    table_->setHorizontalHeaderLabels(
        QStringList{tr("地址"), tr("设置"), tr("ID"), tr("传感器"), tr("温度"), tr("结论")}
        << SurveyPanel::HealthColumns() << tr("依据"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    pick_ = new QPushButton(tr("选用"), this);
    pick_->setObjectName(QStringLiteral("pick"));
    pick_->setToolTip(tr("在主窗口选中该模块的串口、波特率、校验位、停止位和地址"));
    readdress_ = new QPushButton(tr("改地址…"), this);
    readdress_->setObjectName(QStringLiteral("readdress"));
    saveCsv_ = new QPushButton(tr("保存CSV…"), this);
    saveCsv_->setObjectName(QStringLiteral("saveCsv"));

    auto* options = new QHBoxLayout;
    options->addWidget(only_);
    options->addStretch(1);
    options->addWidget(new QLabel(tr("应答余量"), this));
    options->addWidget(turnaround_);
    auto* run = new QHBoxLayout;
    run->addWidget(start_);
    run->addWidget(stop_);
    run->addWidget(progress_, 1);
    auto* rows = new QHBoxLayout;
    rows->addWidget(pick_);
    rows->addWidget(readdress_);
    rows->addStretch(1);
    rows->addWidget(saveCsv_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(estimate_);
    layout->addLayout(run);
    layout->addWidget(phase_);
    layout->addWidget(table_, 1);
    layout->addLayout(rows);
    resize(760, 420);

    // A cancelled dialog comes back with ok false and gives nullopt, which ReAddress takes as "do
    // nothing". The box starts on the present address and accepts 1 to 247.
    askAddress = [this](int from) -> std::optional<int> {
        bool ok = false;
        const int to = QInputDialog::getInt(
            this, tr("改地址"), tr("地址 %1 的模块的新地址:").arg(from), from, 1, 247, 1, &ok);
        return ok ? std::optional<int>(to) : std::nullopt;
    };

    connect(only_, &QCheckBox::toggled, this, [this](bool on) {
        panel_.setOnlyWindowSettings(on);
        UpdateEstimate();
    });
    connect(turnaround_, &QSpinBox::valueChanged, this, [this](int ms) {
        panel_.setTurnaroundMs(static_cast<std::uint32_t>(ms));
        UpdateEstimate();
    });
    // The estimate is renewed first because the main window's lists may have changed since it was
    // last worked out.
    connect(start_, &QPushButton::clicked, this, [this] {
        UpdateEstimate();
        panel_.Start();
    });
    connect(stop_, &QPushButton::clicked, this, [this] { panel_.Stop(); });
    connect(pick_, &QPushButton::clicked, this, [this] { Pick(); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Pick(); });
    connect(readdress_, &QPushButton::clicked, this, [this] { ReAddress(); });
    connect(saveCsv_, &QPushButton::clicked, this, [this] { SaveCsv(); });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { ShowState(); });
    changedConn_ = panel_.Changed.connect([this] {
        ShowState();
        UpdateTitle();
    });
    // Rows are refilled before ShowState, so the buttons are judged against the table and report
    // as they stand at the end.
    finishedConn_ = panel_.Finished.connect([this] {
        FillTable();
        ShowState();
    });

    FillTable();
    UpdateEstimate();
    ShowState();
}

// The panel is not owned and both handlers capture this, so they must be disconnected before the
// window goes, or a later signal would call into a destroyed object.
frmBus::~frmBus() {
    panel_.Changed.disconnect(changedConn_);
    panel_.Finished.disconnect(finishedConn_);
}

// With no callback, or an empty text from it, the title is the bare window name without the dash.
void frmBus::UpdateTitle() {
    const QString line = lineText_ ? lineText_() : QString();
    setWindowTitle(line.isEmpty() ? tr("总线") : tr("总线") + QStringLiteral(" — ") + line);
}

// While the window was hidden nothing told it of changes in the main window, so the estimate and
// title are renewed before it appears.
void frmBus::showEvent(QShowEvent* event) {
    UpdateEstimate();
    UpdateTitle();
    QWidget::showEvent(event);
}

void frmBus::UpdateEstimate() {
    estimate_->setText(panel_.EstimateText());
}

// The table selects whole single rows, so all selected items share a row and the first one is
// enough to find it.
int frmBus::selectedRow() const {
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    return items.isEmpty() ? -1 : items.front()->row();
}

void frmBus::ShowState() {
    const bool running = panel_.running();
    start_->setEnabled(!running);
    // Once a stop has been asked for, the button is disabled until the panel leaves that state, so
    // it cannot be pressed twice.
    stop_->setEnabled(panel_.surveying() && !panel_.stopping());
    only_->setEnabled(!running);
    turnaround_->setEnabled(!running);
    progress_->setValue(panel_.percent());
    phase_->setText(panel_.phaseText());
    const int row = selectedRow();
    // The range test must come before the index: with two stations, row 2 ends the expression at
    // the size check. Picking and readdressing by button need a row whose verdict is Module.
    const bool module =
        row >= 0 && row < static_cast<int>(panel_.report().stations.size()) &&
        panel_.report().stations[static_cast<std::size_t>(row)].verdict == Verdict::Module;
    pick_->setEnabled(!running && module);
    readdress_->setEnabled(!running && module);
    saveCsv_->setEnabled(!running && !panel_.report().stations.empty());
}

// Rebuilds all rows from the report. clearContents drops the old items but keeps the header
// labels.
void frmBus::FillTable() {
    const std::vector<StationReport>& rows = panel_.report().stations;
    table_->clearContents();
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const StationReport& r = rows[static_cast<std::size_t>(i)];
        // SurveyRow must put the verdict at kVerdict and the evidence last. Removing the evidence
        // leaves cells 0 to 5, so the health cells land from kHealth on and the evidence goes back
        // in at kEvidence.
        QStringList cells = SurveyRow(r);
        cells[kVerdict] = SurveyPanel::VerdictText(r.verdict);
        cells.removeLast();  // the evidence, after the health
        cells << panel_.HealthCells(r) << r.evidence;
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(r.evidence);
            // The table takes ownership of the item and deletes it when it is cleared or replaced.
            table_->setItem(i, c, item);
        }
    }
    table_->resizeColumnsToContents();
}

void frmBus::Pick() {
    const int row = selectedRow();
    if (row >= 0)
        panel_.Pick(row);
}

// The station's present address is read from the report by row and offered to askAddress; the
// panel then gets the row, not the old address, with the new one.
void frmBus::ReAddress() {
    const int row = selectedRow();
    if (row < 0 || !askAddress)
        return;
    const std::optional<int> to =
        askAddress(panel_.report().stations[static_cast<std::size_t>(row)].address);
    if (to)
        panel_.ReAddress(row, *to);
}

// Returns false without a message when the file dialog is cancelled; otherwise ReportSave tells
// the user the outcome and gives the result.
bool frmBus::SaveCsv() {
    const QString path =
        files_.SaveFileName(tr("保存CSV…"), QStringLiteral("survey.csv"), tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
    // leaves an existing file as it was. The chain stops at the first failure, and errorString is
    // then read from the same object.
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(panel_.CsvText().toUtf8()) >= 0 &&
                    file.commit();
    return ReportSave(dialogs_, ok, tr("总线表 CSV"), path, ok ? QString() : file.errorString());
}

}  // namespace tqm
