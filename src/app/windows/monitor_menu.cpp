/*
 * Replaces the monitor box's standard context menu with one built afresh for each request. Build
 * reads the selection, the log's switches and the bus flag at that moment, so no menu has to be
 * kept in step with them. The entries act on the box, on the window logic and its log, or emit a
 * signal for the owner to open a window.
 */
#include "app/windows/monitor_menu.h"

#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>

#include "window/control_names.h"
#include "window/dialogs.h"
#include "window/monitor_log.h"
#include "window/port_panel.h"

namespace tqm {

MonitorMenu::MonitorMenu(QPlainTextEdit* box, frmMainLogic& logic, FileDialogs& files,
                         Dialogs& dialogs)
    : QObject(box), box_(box), logic_(logic), files_(files), dialogs_(dialogs) {
    // With this policy the box emits a signal instead of opening its built-in menu.
    box_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box_, &QWidget::customContextMenuRequested, this, &MonitorMenu::Show);
}

// The menu is a child of the box, so it goes with the box at the latest; a caller that is done
// with it earlier deletes it.
QMenu* MonitorMenu::Build() {
    auto* menu = new QMenu(box_);
    MonitorLog& log = logic_.monitor();

    QAction* copy = menu->addAction(tr("复制"), box_, &QPlainTextEdit::copy);
    copy->setObjectName(QStringLiteral("copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(box_->textCursor().hasSelection());
    QAction* all = menu->addAction(tr("全选"), box_, &QPlainTextEdit::selectAll);
    all->setObjectName(QStringLiteral("selectAll"));
    all->setShortcut(QKeySequence::SelectAll);
    QAction* clear = menu->addAction(tr("清除"), this, [this] { logic_.Click(names::kCommand23); });
    clear->setObjectName(QStringLiteral("clear"));
    menu->addSeparator();
    QAction* save = menu->addAction(tr("保存日志…"), this,
                                    [this] { logic_.monitor().SaveLog(files_, dialogs_); });
    save->setObjectName(QStringLiteral("saveLog"));

    QAction* stamps = menu->addAction(tr("时间戳"));
    stamps->setObjectName(QStringLiteral("timeStamps"));
    stamps->setCheckable(true);
    // The mark is set before the handler is connected, so building the menu does not write the
    // setting back. The file switch below keeps the same order.
    stamps->setChecked(log.timeStamps());
    connect(stamps, &QAction::toggled, this,
            [this](bool on) { logic_.monitor().setTimeStamps(on); });

    QAction* toFile = menu->addAction(tr("记录到文件"));
    toFile->setObjectName(QStringLiteral("logToFile"));
    toFile->setCheckable(true);
    toFile->setChecked(log.logToFile());
    // A refusal is reported with the log's own reason. The next menu takes its mark from the log
    // again, so it shows the state the log really has.
    connect(toFile, &QAction::toggled, this, [this](bool on) {
        QString error;
        if (!logic_.monitor().setLogToFile(on, &error))
            dialogs_.Show(Dialogs::Icon::Warning,
                          tr("无法记录到文件!") + QStringLiteral("\r\n") + error);
    });
    // Where the lines go (or would go), so the technician can find the file afterwards.
    QAction* where = menu->addAction(QDir::toNativeSeparators(log.logFilePath()));
    where->setObjectName(QStringLiteral("logFilePath"));
    where->setEnabled(false);

    menu->addSeparator();
    QAction* trend = menu->addAction(tr("温度曲线"), this, &MonitorMenu::trendRequested);
    trend->setObjectName(QStringLiteral("trend"));
    trend->setShortcut(QKeySequence(Qt::Key_F11));
    if (busShown_) {
        QAction* bus = menu->addAction(tr("总线…"), this, &MonitorMenu::busRequested);
        bus->setObjectName(QStringLiteral("bus"));
        bus->setShortcut(QKeySequence(Qt::Key_F8));
    }
    return menu;
}

void MonitorMenu::Show(const QPoint& pos) {
    QMenu* menu = Build();
    // popup returns while the menu is still open, so it cannot be deleted here; the attribute
    // leaves that to its closing. The position comes in the viewport's coordinates, as for any
    // scroll area, and is mapped from there.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(box_->viewport()->mapToGlobal(pos));
}

}  // namespace tqm
