#pragma once

#include <QObject>

class QMenu;
class QPlainTextEdit;
class QPoint;

namespace tqm {

class Dialogs;
class FileDialogs;
class frmMainLogic;

// The monitor box's context menu: 复制, 全选, 清除 (as CLR), 保存日志…, the 时间戳 and 记录到文件
// checks (with the file's place beneath), 温度曲线, and in the extended view 总线…. The choices
// themselves live in the window logic's MonitorLog.
class MonitorMenu : public QObject {
    Q_OBJECT
  public:
    MonitorMenu(QPlainTextEdit* box, frmMainLogic& logic, FileDialogs& files, Dialogs& dialogs);

    // A new menu for the box as it is now; the caller owns it.
    QMenu* Build();
    // Whether the menu offers 总线… (the main window's extended view).
    void setBusShown(bool on) { busShown_ = on; }

  signals:
    // 温度曲线 was chosen.
    void trendRequested();
    // 总线… was chosen.
    void busRequested();

  private:
    void Show(const QPoint& pos);

    QPlainTextEdit* box_;
    frmMainLogic& logic_;
    FileDialogs& files_;
    Dialogs& dialogs_;
    bool busShown_ = false;
};

}  // namespace tqm
