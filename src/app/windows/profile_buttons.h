#pragma once

#include <QObject>
#include <memory>

class QPushButton;
class QWidget;

namespace tqm {

class ProfilePanel;

// The main window's 保存配置… / 载入配置… / 比较 buttons, level with the ID's group at the right,
// where the window has room in either view; what they do is ProfilePanel's.
class ProfileButtons : public QObject {
    Q_OBJECT
  public:
    ProfileButtons(QWidget* window, ProfilePanel& panel);
    ~ProfileButtons() override;

    ProfilePanel& panel() { return panel_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* loadButton() const { return load_; }
    QPushButton* compareButton() const { return compare_; }

  private:
    ProfilePanel& panel_;
    QPushButton* save_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* compare_ = nullptr;
};

}  // namespace tqm
