#pragma once

#include <QKeySequence>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "window/file_dialogs.h"
#include "window/platform.h"

class QLabel;
class QStatusBar;

namespace tqm {

class AppIdentity;
class CalibrationEntry;
class DetectionPanel;
class FormWidgets;
class MonitorMenu;
class ProfileButtons;
class TrendFeed;
class frmTrend;
class frmBus;
class SurveyPanel;
class MainWindowLogic;
class MainRecords;
class MainMenu;
class frmMainLogic;

// The main window: its frame, font and icon, the widgets made from the control table, the
// extended view and the unload on close. What the controls do is the logic's: MainWindowLogic
// (src/mainwindow) builds and owns every piece of it; the widgets here are handed references.
class frmMain : public QWidget {
    Q_OBJECT
  public:
    // The identity gives the caption.
    frmMain(Platform& platform, const AppIdentity& identity, QWidget* parent = nullptr);
    ~frmMain() override;

    frmMainLogic& logic();
    DetectionPanel& detection();
    MainWindowLogic& pieces() { return *logic_; }
    QWidget* control(const QString& name) const;
    FormWidgets& widgets() { return *controls_; }

    // Form_Load; runs before the window is shown and may show message boxes.
    void Load();

    // The extended view shows the groups the window carries without showing them and the
    // detection button, and widens the window to the groups placed right of its normal width.
    // Off at every start.
    static QKeySequence extendedViewKey() { return QKeySequence(Qt::Key_F12); }
    bool extendedView() const { return extended_; }
    void setExtendedView(bool on);
    // The controls the extended view shows (the detection button among them).
    const QStringList& extendedControls() const { return extendedControls_; }
    // Client size in twips for either view.
    QSize sizeTwips(bool extended) const;

    // The temperature trend: its data is gathered from the start; its window (F11, or 温度曲线
    // in the monitor's menu) is made when first asked for, and opens beside the main window
    // where the screen has room, always within the screen's available area.
    static QKeySequence trendKey() { return QKeySequence(Qt::Key_F11); }
    TrendFeed& trendFeed();
    frmTrend* trendWindow() const { return trend_; }
    frmTrend& ShowTrend();
    MonitorMenu& monitorMenu() { return *monitorMenu_; }
    // The bus window (总线… in the monitor's menu of the extended view, or F8): the survey of
    // the line on the window's port; made when first asked for.
    static QKeySequence busKey() { return QKeySequence(Qt::Key_F8); }
    SurveyPanel& survey();
    frmBus* busWindow() const { return bus_; }
    frmBus& ShowBus();
    // 校准: its button and window (src/app/windows/calibration_entry.cpp).
    CalibrationEntry& calibration() { return *calibration_; }
    // 保存配置… / 载入配置… / 比较.
    ProfileButtons& profileButtons() { return *profileButtons_; }
    // The records: the store every setting write leaves one in, the records window (F9).
    MainRecords& records() { return *records_; }
    Platform& platform() { return platform_; }
    // The menu bar above the form, and the form's area below it (its controls' parent).
    MainMenu& menu() { return *menu_; }
    QWidget* formArea() const { return form_; }
    // The status line below the form (src/window/status_line.h says what it says).
    QStatusBar* statusLine() const { return statusBar_; }
    QLabel* statusOutcome() const { return statusOutcome_; }
    QLabel* statusPort() const { return statusPort_; }
    QLabel* statusLearned() const { return statusLearned_; }
    // The save dialogs of the monitor's menu and the trend (tests answer them).
    void setFileDialogs(FileDialogs& files);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ApplySize();
    // The buttons outside the groups that send wait while a scan or the survey owns the line.
    void EnableLineButtons();
    // The status line below the form: the last request's outcome, the port and its settings.
    void MakeStatusLine();
    void ShowStatus();
    void CentreOnScreen();
    void PlaceTrend();

    Platform& platform_;
    std::unique_ptr<MainWindowLogic> logic_;
    frmTrend* trend_ = nullptr;
    frmBus* bus_ = nullptr;
    std::unique_ptr<CalibrationEntry> calibration_;
    MonitorMenu* monitorMenu_ = nullptr;
    ProfileButtons* profileButtons_ = nullptr;
    MainRecords* records_ = nullptr;
    FormWidgets* controls_ = nullptr;
    QWidget* form_ = nullptr;
    MainMenu* menu_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusOutcome_ = nullptr;
    QLabel* statusPort_ = nullptr;
    QLabel* statusLearned_ = nullptr;
    int statusConn_ = 0;
    int surveyConn_ = 0;
    int scanningConn_ = 0;
    QStringList extendedControls_;
    int extendedWidthTwips_ = 0;
    bool extended_ = false;
};

}  // namespace tqm
