/*
 * Lists stored operation records by filter, opens one in full, exports the listed ones as CSV and
 * saves the station and operator names. Query() turns the filter boxes into a RecordFilter, asks
 * the store and keeps the answer in shown_. OpenRecord() and ExportCsv() work from shown_, so they
 * follow the last query that ran and not what the boxes say now. The constructor runs no query, so
 * the table starts empty. showSender() adds a line on the state of a RecordsSender.
 */
#include "app/windows/frm_records.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "calibration/certificate.h"
#include "calibration/certificate_pdf.h"
#include "records/record_csv.h"
#include "records/record_view.h"
#include "records/records_sender.h"
#include "settings/record_settings.h"
#include "settings/settings_store.h"
#include "window/dialogs.h"
#include "window/file_dialogs.h"
#include "window/save_report.h"

namespace tqm {

namespace {

const QString kSection = QStringLiteral("Records");

// The kinds as the window names them, by the names records keep.
const std::array<std::pair<OperationKind, const char*>, 6> kKindTexts{{
    {OperationKind::Provision, QT_TRANSLATE_NOOP("tqm::frmRecords", "配置")},
    {OperationKind::Calibration, QT_TRANSLATE_NOOP("tqm::frmRecords", "校准")},
    {OperationKind::ProfileApply, QT_TRANSLATE_NOOP("tqm::frmRecords", "应用配置文件")},
    {OperationKind::SettingWrite, QT_TRANSLATE_NOOP("tqm::frmRecords", "写入设置")},
    {OperationKind::Readdress, QT_TRANSLATE_NOOP("tqm::frmRecords", "改地址")},
    {OperationKind::Reset, QT_TRANSLATE_NOOP("tqm::frmRecords", "复位通信参数")},
}};

// Looks the kind up in kKindTexts and translates at the time of the call, because
// QT_TRANSLATE_NOOP only marks the text. The context given here must equal the one in the table,
// or the translation isn't found. A kind without an entry gives an empty string, so its cell stays
// blank.
QString KindText(OperationKind kind) {
    for (const auto& [k, text] : kKindTexts) {
        if (k == kind)
            return QCoreApplication::translate("tqm::frmRecords", text);
    }
    return {};
}

}  // namespace

frmRecords::frmRecords(RecordStore& store, SettingsStore& settings, FileDialogs& files,
                       Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(store),
      settings_(settings),
      files_(files),
      dialogs_(dialogs) {
    setWindowTitle(tr("记录"));
    module_ = new QLineEdit(this);
    days_ = new QCheckBox(tr("日期"), this);
    from_ = new QDateEdit(QDate::currentDate(), this);
    to_ = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Matches the unticked 日期 box: toggled fires only on a change, so the starting state has
        // to be set by hand.
        d->setEnabled(false);
    }
    outcome_ = new QComboBox(this);
    // Filter() goes by position: 1 is passed, 2 is failed, and 0 sets no condition. Reordering
    // these entries means changing it too.
    outcome_->addItems({tr("全部"), tr("通过"), tr("失败")});
    query_ = new QPushButton(tr("查询"), this);
    // The eight columns must keep the order of the cells that Query() fills in.
    table_ = new QTableWidget(0, 8, this);
    table_->setHorizontalHeaderLabels({tr("开始时间"), tr("类型"), tr("模块ID"), tr("工位"),
                                       tr("操作员"), tr("端口"), tr("结果"), tr("原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    status_ = new QLabel(this);
    queue_ = new QLabel(this);
    // Stays hidden until showSender() is given a sender.
    queue_->setVisible(false);
    export_ = new QPushButton(tr("导出CSV…"), this);
    const RecordSettings who = LoadRecordSettings(settings_);
    station_ = new QLineEdit(who.station, this);
    operator_ = new QLineEdit(who.operatorName, this);
    saveAuthor_ = new QPushButton(tr("保存"), this);

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(tr("模块ID"), this));
    filter->addWidget(module_);
    filter->addWidget(days_);
    filter->addWidget(from_);
    filter->addWidget(new QLabel(QStringLiteral("–"), this));
    filter->addWidget(to_);
    filter->addWidget(new QLabel(tr("结果"), this));
    filter->addWidget(outcome_);
    filter->addWidget(query_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(export_);
    auto* author = new QHBoxLayout;
    author->addWidget(new QLabel(tr("工位"), this));
    author->addWidget(station_);
    author->addWidget(new QLabel(tr("操作员"), this));
    author->addWidget(operator_);
    author->addWidget(saveAuthor_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);
    layout->addWidget(queue_);
    layout->addLayout(author);
    resize(900, 480);

    connect(days_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
    });
    connect(query_, &QPushButton::clicked, this, [this] { Query(); });
    // Sorting isn't turned on for the table, so the clicked row is also the index into shown_ that
    // OpenRecord() expects. With sorting, the two would drift apart.
    connect(table_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OpenRecord(row); });
    connect(module_, &QLineEdit::returnPressed, this, [this] { Query(); });
    connect(export_, &QPushButton::clicked, this, [this] { AskExportCsv(); });
    connect(saveAuthor_, &QPushButton::clicked, this, [this] { SaveAuthor(); });
}

// Gives nullopt just when the module box holds text that ParseModuleId() refuses. A box left blank
// or holding only spaces is no error, it simply sets no module condition.
std::optional<RecordFilter> frmRecords::Filter() const {
    RecordFilter f;
    if (!module_->text().trimmed().isEmpty()) {
        f.moduleId = ParseModuleId(module_->text());
        if (!f.moduleId)
            return std::nullopt;
    }
    // The dates count only while the box is ticked. Both start at the day the window was made, so
    // ticking it without touching them sets from and to to that one day.
    if (days_->isChecked()) {
        f.from = from_->date();
        f.to = to_->date();
    }
    if (outcome_->currentIndex() == 1)
        f.passed = true;
    else if (outcome_->currentIndex() == 2)
        f.passed = false;
    return f;
}

// Replaces shown_ and the table together, so that row n of the table stays element n of shown_.
// With an unreadable module ID it returns before either is touched: the earlier list stays and can
// still be opened and exported.
void frmRecords::Query() {
    const std::optional<RecordFilter> filter = Filter();
    if (!filter) {
        status_->setText(tr("模块ID应为十进制数或十六进制数 (0x79C1)"));
        return;
    }
    const auto found = store_.Query(*filter);
    // A failed read becomes an empty list, which also clears the rows of the query before. found
    // is kept for the status text, which tells a failure from a query that matched nothing (共 0
    // 条记录).
    shown_ = found.value_or(std::vector<OperationRecord>{});
    table_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < static_cast<int>(shown_.size()); ++row) {
        const OperationRecord& r = shown_[static_cast<std::size_t>(row)];
        const QStringList cells{r.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                KindText(r.kind),
                                ModuleIdText(r.moduleId),
                                r.station,
                                r.operatorName,
                                r.port,
                                r.passed ? tr("通过") : tr("失败"),
                                r.reason};
        // The table owns its items; setItem() deletes the one it replaces, so repeated queries
        // don't pile them up.
        for (int col = 0; col < cells.size(); ++col)
            table_->setItem(row, col, new QTableWidgetItem(cells[col]));
    }
    table_->resizeColumnsToContents();
    status_->setText(found ? tr("共 %1 条记录").arg(shown_.size())
                           : tr("无法读取记录: ") + store_.lastError());
}

// Writes the header and one line for each record in shown_, ending each with CRLF, as UTF-8. With
// nothing listed the file holds the header alone. `error` may be null and is set only on failure.
bool frmRecords::ExportCsv(const QString& path, QString* error) const {
    QString text = RecordsCsvHeader() + QStringLiteral("\r\n");
    for (const OperationRecord& r : shown_)
        text += RecordCsvLine(r) + QStringLiteral("\r\n");
    // QSaveFile writes to a temporary file and puts it in place at commit(). If opening, writing
    // or committing fails, the chain stops there and a file already at `path` keeps its content.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    if (error != nullptr)
        *error = file.errorString();
    return false;
}

void frmRecords::AskExportCsv() {
    const QString path =
        files_.SaveFileName(tr("导出CSV"), QDir::home().filePath(QStringLiteral("records.csv")),
                            tr("CSV 文件 (*.csv)"));
    // An empty path means the dialog was cancelled, which is not reported as a failed save.
    if (path.isEmpty())
        return;
    QString error;
    ReportSave(dialogs_, ExportCsv(path, &error), tr("记录 CSV"), path, error);
}

// Builds the window for one listed record and returns it, or nullptr when the row is outside
// shown_: with three records listed, rows 0 to 2 open and 3 does not. The window belongs to this
// one and is replaced by the next call.
QWidget* frmRecords::OpenRecord(int row) {
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return nullptr;
    const OperationRecord& r = shown_[static_cast<std::size_t>(row)];
    // One detail window at a time: the former goes with its labels, table and connections.
    delete detail_;
    detail_ = new QWidget(this, Qt::Window);
    // Closing must only hide the window, so that detail_ still points to a live widget when the
    // next call deletes it.
    detail_->setAttribute(Qt::WA_DeleteOnClose, false);
    detail_->setWindowTitle(tr("记录 %1").arg(r.id));
    auto* fields = new QFormLayout;
    // Labels pair with RecordFields() by position, so both lists must keep the same order. The
    // loop below ends at the shorter one, and a field beyond the twelfth would not be shown.
    const std::array<const char*, 12> labels{
        QT_TR_NOOP("编号"), QT_TR_NOOP("类型"),   QT_TR_NOOP("模块ID"),   QT_TR_NOOP("端口"),
        QT_TR_NOOP("工位"), QT_TR_NOOP("操作员"), QT_TR_NOOP("开始时间"), QT_TR_NOOP("结束时间"),
        QT_TR_NOOP("结果"), QT_TR_NOOP("原因"),   QT_TR_NOOP("模块"),     QT_TR_NOOP("测量")};
    const auto values = RecordFields(r);
    for (std::size_t i = 0; i < values.size() && i < labels.size(); ++i) {
        QString text = values[i].second;
        // Positions 1 (类型) and 8 (结果) take the window's own translated words in place of the text
        // from RecordFields(); they must move if the order of the fields does.
        if (i == 1)
            text = KindText(r.kind);
        else if (i == 8)
            text = r.passed ? tr("通过") : tr("失败");
        auto* value = new QLabel(text, detail_);
        // Named by the field's key and not its label, so the value can be found whatever the
        // language.
        value->setObjectName(values[i].first);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        fields->addRow(tr(labels[i]), value);
    }
    const std::vector<BeforeAfterRow> rows = BeforeAfter(r);
    auto* settings = new QTableWidget(static_cast<int>(rows.size()), 3, detail_);
    settings->setObjectName(QStringLiteral("beforeAfter"));
    settings->setHorizontalHeaderLabels({tr("设置"), tr("之前"), tr("之后")});
    settings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    settings->verticalHeader()->setVisible(false);
    settings->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const BeforeAfterRow& b = rows[static_cast<std::size_t>(i)];
        const QStringList cells{b.name, b.before, b.after};
        for (int col = 0; col < 3; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            // A changed setting is bold in all three of its cells, since the font is set item by
            // item.
            if (b.changed) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            settings->setItem(i, col, item);
        }
    }
    settings->resizeColumnsToContents();
    auto* layout = new QVBoxLayout(detail_);
    layout->addLayout(fields);
    layout->addWidget(settings, 1);
    // A calibration's certificate is made again from what its record keeps.
    if (const std::optional<Certificate> certificate = CertificateFromRecord(r)) {
        auto* save = new QPushButton(tr("保存证书…"), detail_);
        save->setObjectName(QStringLiteral("certificate"));
        layout->addWidget(save, 0, Qt::AlignRight);
        // The certificate is copied into the lambda because r refers into shown_, which a later
        // Query() replaces while this window may still be open. With detail_ as the context, the
        // connection ends with the window.
        connect(save, &QPushButton::clicked, detail_, [this, certificate = *certificate] {
            const QString path = files_.SaveFileName(
                tr("保存证书"), QDir::home().filePath(QStringLiteral("certificate.pdf")),
                tr("PDF 文件 (*.pdf)"));
            if (path.isEmpty())
                return;
            QString why;
            const bool ok = SaveCertificatePdf(certificate, path, why);
            ReportSave(dialogs_, ok, tr("证书 PDF"), path, why);
        });
    }
    detail_->resize(560, 520);
    detail_->show();
    return detail_;
}

// Follows the given sender's state in the line below the table; nullptr stops following and hides
// the line. It can be called again to switch senders.
void frmRecords::showSender(RecordsSender* sender) {
    // Without this the former sender would still run the lambda below, which reads sender_: by
    // then another sender, or null.
    if (sender_ != nullptr)
        disconnect(sender_, nullptr, this, nullptr);
    sender_ = sender;
    queue_->setVisible(sender != nullptr);
    if (sender == nullptr)
        return;
    // The text is built anew from the whole state each time. With 3 waiting, 12 sent and a
    // transfer under way it reads 服务器: 待发送 3 条, 已发送 12 条, 正在发送…; an error, if there is one,
    // follows at the end.
    const auto show = [this] {
        const SenderState& s = sender_->state();
        QString text = tr("服务器: 待发送 %1 条, 已发送 %2 条").arg(s.waiting).arg(s.sent);
        if (s.sending)
            text += tr(", 正在发送…");
        if (!s.lastError.isEmpty())
            text += tr(", 上次错误: %1").arg(s.lastError);
        queue_->setText(text);
    };
    connect(sender, &RecordsSender::Changed, this, show);
    // Changed reports only what happens from now on, so the present state is shown once by hand.
    show();
}

// Saves both names without surrounding spaces; an emptied box is saved as an empty name. The
// records already listed are left as they are.
void frmRecords::SaveAuthor() {
    settings_.SaveSetting(kSection, QStringLiteral("Station"), station_->text().trimmed());
    settings_.SaveSetting(kSection, QStringLiteral("Operator"), operator_->text().trimmed());
    // Called after both names are saved, so a listener that reads the settings gets the new pair.
    // The callback is optional.
    if (authorChanged)
        authorChanged();
}

}  // namespace tqm
