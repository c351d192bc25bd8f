#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tqm {

class frmMainLogic;

// 网络端口: the network lines of the port list, a form to add one (kind, host, port, name) and
// a button to remove the chosen one. It only shows and forwards: the checks, the numbering and
// the settings are the port panel's (AddNetworkPort, RemoveNetworkPort).
class NetworkPortsDialog : public QDialog {
    Q_OBJECT
  public:
    NetworkPortsDialog(frmMainLogic& logic, QWidget* parent);

    // Shows the lines as the settings have them now.
    void Refill();

  private:
    void Add();
    void Remove();

    frmMainLogic& logic_;
    QTableWidget* table_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* remove_ = nullptr;
};

}  // namespace tqm
