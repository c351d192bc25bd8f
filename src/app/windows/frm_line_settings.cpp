/*
 * Edits the window's line options in three boxes and hands the result to the LineOptionsPanel. The
 * constructor builds the boxes and ends with Refresh(), which runs again at each show, so edits
 * left behind by a cancel are overwritten. Refresh() also keeps the port it named in shownPort_,
 * and Apply() writes the RS-485 choice to that same port.
 */
#include "app/windows/frm_line_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <iterator>

#include "window/line_options.h"

namespace tqm {

namespace {

// The echo list's entries, in order.
constexpr EchoMode kEchoModes[] = {EchoMode::Auto, EchoMode::On, EchoMode::Off};

}  // namespace

frmLineSettings::frmLineSettings(LineOptionsPanel& panel, std::function<std::optional<int>()> port,
                                 QWidget* parent)
    : QDialog(parent), panel_(panel), port_(std::move(port)) {
    setObjectName(QStringLiteral("frmLineSettings"));
    setWindowTitle(tr("线路设置"));

    echo_ = new QComboBox(this);
    echo_->setObjectName(QStringLiteral("echo"));
    // The entries must stand in the order of kEchoModes: Refresh() and Apply() use the row number
    // as the index into that array.
    echo_->addItem(tr("自动"));
    echo_->addItem(tr("有回显"));
    echo_->addItem(tr("无回显"));
    echo_->setToolTip(tr("二线制转换器可能把发送的字节送回: 自动识别, 或指定有无回显"));

    ceiling_ = new QSpinBox(this);
    ceiling_->setObjectName(QStringLiteral("ceiling"));
    // The box clamps to this range, so Apply() can't pass on a ceiling outside it.
    ceiling_->setRange(static_cast<int>(WindowLineOptions::kMinCeilingMs),
                       static_cast<int>(WindowLineOptions::kMaxCeilingMs));
    ceiling_->setSingleStep(100);
    ceiling_->setSuffix(QStringLiteral(" ms"));
    ceiling_->setToolTip(tr("每次请求最长等待应答的时间; 每个模块的应答时间在此之内自动学习"));

    rs485_ = new QCheckBox(this);
    rs485_->setObjectName(QStringLiteral("rs485"));
    rs485_->setToolTip(tr("转换器需要 RTS 控制收发方向时选中; 下次打开串口时生效"));

    auto* form = new QFormLayout;
    form->addRow(tr("回显:"), echo_);
    form->addRow(tr("最长应答时间:"), ceiling_);
    form->addRow(rs485_);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("ok"));
    buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // Applying comes before accept(), so whoever reacts to the dialog's acceptance finds the
    // options already handed over.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    Refresh();
}

void frmLineSettings::Refresh() {
    const WindowLineOptions& o = panel_.options();
    for (int i = 0; i < static_cast<int>(std::size(kEchoModes)); ++i)
        if (kEchoModes[i] == o.echo)
            echo_->setCurrentIndex(i);
    ceiling_->setValue(static_cast<int>(o.ceilingMs));
    // The function may be empty, and calling an empty std::function throws, so that case counts as
    // no port.
    shownPort_ = port_ ? port_() : std::nullopt;
    if (shownPort_) {
        rs485_->setText(tr("COM%1 用 RTS 控制 RS-485 方向").arg(*shownPort_));
        rs485_->setChecked(panel_.rs485(*shownPort_));
        rs485_->setEnabled(true);
    } else {
        rs485_->setText(tr("RS-485 方向控制: 未选串口"));
        rs485_->setChecked(false);
        rs485_->setEnabled(false);
    }
}

void frmLineSettings::showEvent(QShowEvent* event) {
    Refresh();
    QDialog::showEvent(event);
}

void frmLineSettings::Apply() {
    // This starts from a default object, not from panel_.options(): an option added without a box
    // here would fall back to its default.
    WindowLineOptions o;
    const int i = echo_->currentIndex();
    // A combo box with no selection gives index -1; that falls back to Auto instead of reading
    // outside the array.
    o.echo = i >= 0 && i < static_cast<int>(std::size(kEchoModes)) ? kEchoModes[i] : EchoMode::Auto;
    o.ceilingMs = static_cast<std::uint32_t>(ceiling_->value());
    panel_.Apply(o);
    // The tick goes to the port whose number the box showed, even if port_() would name another by
    // now. With no port shown the box is disabled and nothing is written.
    if (shownPort_)
        panel_.setRs485(*shownPort_, rs485_->isChecked());
}

}  // namespace tqm
