#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tqm {

class Dialogs;
class FileDialogs;
class SurveyPanel;

// The bus window (总线): the survey of the line on the main window's port, its estimate before
// it starts, a progress bar, the phase and 停止 while it runs, and the table of what it found
// (address, settings, id, sensor, temperature, verdict with its evidence), saved as CSV. A row
// picked (double click or 选用) selects its port, settings and address in the main window;
// 改地址… moves its module to a free address. What it does is the SurveyPanel's.
class frmBus : public QWidget {
    Q_OBJECT
  public:
    frmBus(SurveyPanel& panel, FileDialogs& files, Dialogs& dialogs, QWidget* parent = nullptr);
    // 保存CSV…: the table to a file the user picks; says where it went or why it failed.
    bool SaveCsv();
    // What the title names beside 总线 (StatusLine::LineText); renewed when shown and when a
    // survey starts or ends.
    void setLineText(std::function<QString()> text) {
        lineText_ = std::move(text);
        UpdateTitle();
    }
    void UpdateTitle();
    ~frmBus() override;

    // Asks for the new address of the module at `from` (a number box by default; tests answer).
    std::function<std::optional<int>(int from)> askAddress;

    // The estimate, as the main window's lists and the window's options stand now.
    void UpdateEstimate();
    // The row selected in the table, -1 for none.
    int selectedRow() const;

    QLabel* estimate() const { return estimate_; }
    QCheckBox* onlyWindowSettings() const { return only_; }
    QSpinBox* turnaround() const { return turnaround_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* phase() const { return phase_; }
    QTableWidget* table() const { return table_; }
    QPushButton* pickButton() const { return pick_; }
    QPushButton* readdressButton() const { return readdress_; }
    QPushButton* saveCsvButton() const { return saveCsv_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowState();
    void FillTable();
    void Pick();
    void ReAddress();

    SurveyPanel& panel_;
    FileDialogs& files_;
    Dialogs& dialogs_;
    std::function<QString()> lineText_;
    QLabel* estimate_ = nullptr;
    QCheckBox* only_ = nullptr;
    QSpinBox* turnaround_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* phase_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* pick_ = nullptr;
    QPushButton* readdress_ = nullptr;
    QPushButton* saveCsv_ = nullptr;
    int changedConn_ = 0;
    int finishedConn_ = 0;
};

}  // namespace tqm
