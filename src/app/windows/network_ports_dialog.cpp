/*
 * Shows the network ports in a table and passes additions and removals to the window logic, which
 * decides whether they are accepted. Add and Remove both hand over the request, show either the
 * reason for a refusal or a confirmation in the message label, and call Refill after a success.
 * The table is thus a copy of the logic's entries and is never edited directly.
 */
#include "app/windows/network_ports_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "window/port_panel.h"

namespace tqm {

namespace {

// Each cell carries its port's number under this role, so Remove need not parse the shown COM
// text.
constexpr int kNumberRole = Qt::UserRole;

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in one of the
    // text fields would then press one of them.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

NetworkPortsDialog::NetworkPortsDialog(frmMainLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("networkPortsDialog"));
    setWindowTitle(tr("网络端口"));

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("networkPortTable"));
    table_->setHorizontalHeaderLabels({tr("端口"), tr("名称"), tr("地址")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("networkKind"));
    // The order of NetworkAddress::Kind.
    kind_->addItems({tr("RTU over TCP (串口服务器)"), tr("Modbus TCP (网关)")});
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("networkHost"));
    host_->setPlaceholderText(QStringLiteral("10.0.0.5"));
    port_ = new QLineEdit(this);
    port_->setObjectName(QStringLiteral("networkPort"));
    port_->setPlaceholderText(QStringLiteral("4001"));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("networkName"));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("networkMessage"));
    message_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(tr("类型:"), kind_);
    form->addRow(tr("主机:"), host_);
    form->addRow(tr("端口号:"), port_);
    form->addRow(tr("名称:"), name_);

    QPushButton* add = Button(tr("添加"), "networkAdd", this);
    remove_ = Button(tr("删除"), "networkRemove", this);
    QPushButton* close = Button(tr("关闭"), "networkClose", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove_);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(form);
    layout->addWidget(message_);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { Add(); });
    connect(remove_, &QPushButton::clicked, this, [this] { Remove(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Removal is offered only while a row is selected.
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!table_->selectedItems().isEmpty()); });
    // Has to come after the buttons are made, because Refill also sets the state of remove_.
    Refill();
}

// Setting the row count first drops surplus rows or adds empty ones: going from three entries to
// two removes the last row, and no entries leave the table empty. The table owns its items, and
// setItem deletes the one it replaces.
void NetworkPortsDialog::Refill() {
    const QList<NetworkPortEntry> entries = logic_.networkPorts().Entries();
    table_->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const NetworkPortEntry& e = entries.at(row);
        const QStringList cells{QStringLiteral("COM%1").arg(e.number), e.name, e.device};
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells.at(col));
            item->setData(kNumberRole, e.number);
            table_->setItem(row, col, item);
        }
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Set here directly as well, so the button is right even when refilling emits no selection
    // signal, as with a table that was empty from the start.
    remove_->setEnabled(!table_->selectedItems().isEmpty());
}

void NetworkPortsDialog::Add() {
    NetworkPortForm form;
    // Index 1 is the second item given to kind_; any other index, including -1 for no choice,
    // counts as RawTcp. Reordering the items means changing this test.
    form.kind =
        kind_->currentIndex() == 1 ? NetworkAddress::Kind::ModbusTcp : NetworkAddress::Kind::RawTcp;
    // Host, port and name go on as typed, the port still as text, so bad input comes back as a
    // refusal with its reason.
    form.host = host_->text();
    form.port = port_->text();
    form.name = name_->text();
    QString why;
    const std::optional<NetworkPortEntry> added = logic_.AddNetworkPort(form, why);
    if (!added) {
        // The fields keep their text after a refusal, so the user can correct it; they are cleared
        // only after a success.
        message_->setText(why);
        return;
    }
    message_->setText(tr("已添加 COM%1: %2").arg(added->number).arg(added->device));
    host_->clear();
    port_->clear();
    name_->clear();
    Refill();
}

void NetworkPortsDialog::Remove() {
    const QList<QTableWidgetItem*> chosen = table_->selectedItems();
    if (chosen.isEmpty())
        return;
    // Selecting a row selects its three cells, and all three carry the same number, so the first
    // will do. The number is copied out before Refill replaces the items.
    const int number = chosen.first()->data(kNumberRole).toInt();
    QString why;
    if (!logic_.RemoveNetworkPort(number, why)) {
        message_->setText(why);
        return;
    }
    message_->setText(tr("已删除 COM%1").arg(number));
    Refill();
}

}  // namespace tqm
