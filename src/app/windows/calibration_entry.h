#pragma once

#include <QObject>
#include <functional>

class QPushButton;
class QWidget;

namespace tqm {

class CalibrationPanel;
class FileDialogs;
class SurveyPanel;
class frmCalibration;

// The main window's way into "校准": a button right of 复位通信参数; the window over the main
// window's calibration panel is made when first asked for.
class CalibrationEntry : public QObject {
    Q_OBJECT
  public:
    // `survey`: the bus window's, whose modules the window can take as its stations.
    CalibrationEntry(QWidget& mainWindow, CalibrationPanel& panel, const SurveyPanel& survey,
                     FileDialogs& files);
    ~CalibrationEntry() override;

    QPushButton* button() const { return button_; }
    frmCalibration* window() const { return window_; }
    frmCalibration& Show();
    // What the window's title names (frmCalibration::setLineText).
    void setLineText(std::function<QString()> text) { lineText_ = std::move(text); }

  private:
    QWidget& main_;
    CalibrationPanel& panel_;
    const SurveyPanel& survey_;
    FileDialogs& files_;
    std::function<QString()> lineText_;
    QPushButton* button_ = nullptr;
    frmCalibration* window_ = nullptr;
};

}  // namespace tqm
