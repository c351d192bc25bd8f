#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace tqm {

class frmMain;
class NetworkPortsDialog;
class frmLineSettings;

// The main window's menu bar, above the form: 文件 (the monitor's log, the profiles), 视图 (the
// extended view and the windows with their keys), 工具 (calibration, detection, the line
// settings), 帮助 (the
// installed manual, the keys, about). Each entry does what its button or key does; the keys
// are shown beside the entries and stay bound where they were (the window's own shortcuts), so
// that an entry and a shortcut never compete for one key.
class MainMenu : public QObject {
    Q_OBJECT
  public:
    // `manualPath` is the installed manual; `open` opens a file with the desktop's handler.
    MainMenu(frmMain& window, QString manualPath, std::function<void(const QString&)> open);

    QMenuBar* bar() const { return bar_; }
    // The entry of that object name, or null ("saveLog", "extendedView", "trend", "bus",
    // "records", "calibration", "detect", "lineSettings", "manual", "keys", "about", ...).
    QAction* action(const QString& name) const;
    // Where 使用说明 opens the manual (tests look).
    void setOpener(std::function<void(const QString&)> open) { open_ = std::move(open); }
    // 工具 → 网络端口…: the dialog, made at its first use (null before).
    NetworkPortsDialog* networkPortsDialog() const { return networkPorts_; }
    NetworkPortsDialog& ShowNetworkPorts();
    // 工具 → 线路设置…, once it has been opened.
    frmLineSettings* lineSettingsWindow() const { return lineSettings_; }
    // The text of 帮助 → 快捷键.
    static QString KeysText();

  private:
    QAction* Add(QMenu* menu, const char* text, const QString& name, const QString& key,
                 std::function<void()> act);
    void UpdateEnabled();

    frmMain& window_;
    QString manualPath_;
    std::function<void(const QString&)> open_;
    QMenuBar* bar_ = nullptr;
    NetworkPortsDialog* networkPorts_ = nullptr;
    frmLineSettings* lineSettings_ = nullptr;
};

}  // namespace tqm
