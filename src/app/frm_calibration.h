#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "calibration/calibration.h"
#include "calibration/certificate.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tqm {

class Dialogs;
class FileDialogs;
class FormState;
class RecordSink;
class RequestCycle;
class SettingsStore;
class Timer;

// The window "校准": the reference's value, instrument, uncertainty and tolerance, the operator;
// 开始 runs a calibration of the module in the main window's address box over the main
// window's open port, with a progress bar and every reading as it comes; at the end the
// certificate is shown and can be saved as PDF and CSV.
class frmCalibration : public QWidget {
    Q_OBJECT
  public:
    struct Window {
        RequestCycle& requests;
        FormState& form;  // the address box and the port list
        Dialogs& dialogs;
        FileDialogs& files;
        SettingsStore& settings;
        RecordSink& records;
    };
    // `timer` paces the readings (one a module update).
    frmCalibration(const Window& window, Timer& timer, QWidget* parent = nullptr);
    ~frmCalibration() override;

    void Start();
    void Stop();
    bool running() const;
    // The finished calibration's certificate (nullptr before the first ends) and its page as
    // shown.
    const Certificate* certificate() const { return certificate_.get(); }
    const QImage& page() const { return page_; }
    bool SavePdf();
    bool SaveCsv();

    QDoubleSpinBox* referenceBox() const { return reference_; }
    QLineEdit* instrumentBox() const { return instrument_; }
    QLineEdit* operatorBox() const { return operator_; }
    QLineEdit* stationBox() const { return station_; }
    QProgressBar* progressBar() const { return progress_; }
    QPlainTextEdit* readingsView() const { return readings_; }
    QLabel* statusLabel() const { return status_; }

    // What the title names beside 校准: the port, its settings, the station and the module
    // (StatusLine::LineText); renewed when the window is shown and when a calibration starts.
    void setLineText(std::function<QString()> text) {
        lineText_ = std::move(text);
        UpdateTitle();
    }
    void UpdateTitle();

    // The wall clock the certificate is dated by (tests fix it).
    void setWallClock(std::function<QDateTime()> clock) { wallClock_ = std::move(clock); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Finished(const CalibrationResult& r);
    QString FailureShown(const CalibrationResult& r) const;
    void ShowPage();

    Window window_;
    Timer& timer_;
    class Line;
    std::unique_ptr<Line> line_;
    std::unique_ptr<Calibration> calibration_;
    std::unique_ptr<Certificate> certificate_;
    std::function<QDateTime()> wallClock_ = &QDateTime::currentDateTime;
    std::function<QString()> lineText_;
    int intervalDays_ = kDefaultCalibrationIntervalDays;
    QImage page_;

    QDoubleSpinBox* reference_ = nullptr;
    QLineEdit* instrument_ = nullptr;
    QDoubleSpinBox* uncertainty_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QLineEdit* station_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* savePdf_ = nullptr;
    QPushButton* saveCsv_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* readings_ = nullptr;
    QLabel* preview_ = nullptr;
};

}  // namespace tqm
