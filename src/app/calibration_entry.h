#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "records/operation_record.h"

class QPushButton;
class QWidget;

namespace tqm {

class Dialogs;
class FileDialogs;
class Timer;
class frmCalibration;
class frmMainLogic;

// The main window's way into "校准": a button right of 复位通信参数; the window is made when
// first asked for and paces its readings on the timer it is handed.
class CalibrationEntry : public QObject {
    Q_OBJECT
  public:
    // `timer` paces the readings (the platform's calibrationPace).
    CalibrationEntry(QWidget& mainWindow, frmMainLogic& logic, FileDialogs& files, Dialogs& dialogs,
                     Timer& timer);
    ~CalibrationEntry() override;

    QPushButton* button() const { return button_; }
    frmCalibration* window() const { return window_; }
    frmCalibration& Show();
    // Where the window's calibrations leave their records (the main window's store); none:
    // they are not kept. Set before the window is first shown.
    void setRecordSink(RecordSink* sink) { sink_ = sink; }
    // What the window's title names (frmCalibration::setLineText).
    void setLineText(std::function<QString()> text) { lineText_ = std::move(text); }

  private:
    QWidget& main_;
    frmMainLogic& logic_;
    FileDialogs& files_;
    Dialogs& dialogs_;
    Timer& timer_;
    struct NoRecords : RecordSink {
        QString Record(const OperationRecord&) override { return {}; }
    } none_;
    RecordSink* sink_ = nullptr;
    std::function<QString()> lineText_;
    QPushButton* button_ = nullptr;
    frmCalibration* window_ = nullptr;
};

}  // namespace tqm
