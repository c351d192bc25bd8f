#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace tqm {

class LineOptionsPanel;

// 线路设置 (工具 menu): the window's line options, for the adapters technicians have. Whether the
// adapter echoes what is sent (自动 finds it out), the longest any request waits for its answer
// (the exchange learns each module's time within it), and RS-485 direction control for the port
// the main window names, taken at its next open. 确定 applies and keeps them, 取消 leaves them.
// What it does is the LineOptionsPanel's.
class frmLineSettings : public QDialog {
    Q_OBJECT
  public:
    // `port`: the port the main window's list names now, if any.
    frmLineSettings(LineOptionsPanel& panel, std::function<std::optional<int>()> port,
                    QWidget* parent = nullptr);

    // The boxes show the options and the port as they stand now.
    void Refresh();

    QComboBox* echo() const { return echo_; }
    QSpinBox* ceiling() const { return ceiling_; }
    QCheckBox* rs485() const { return rs485_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Apply();

    LineOptionsPanel& panel_;
    std::function<std::optional<int>()> port_;
    std::optional<int> shownPort_;
    QComboBox* echo_ = nullptr;
    QSpinBox* ceiling_ = nullptr;
    QCheckBox* rs485_ = nullptr;
};

}  // namespace tqm
