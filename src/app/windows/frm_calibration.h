#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "calibration/certificate.h"

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tqm {

class CalibrationPanel;
class FileDialogs;

// The window "校准": the reference's value, instrument, uncertainty and tolerance, the
// operator, the stations of the bath and the run's laboratory fields; 开始 calibrates them over
// the main window's open port (CalibrationPanel), with a row per module, a progress bar and
// every reading as it comes; at the end each module's certificate can be saved. All it does
// is the panel's: the window only shows and forwards.
class frmCalibration : public QWidget {
    Q_OBJECT
  public:
    frmCalibration(CalibrationPanel& panel, FileDialogs& files, QWidget* parent = nullptr);
    ~frmCalibration() override;

    void Start();
    // The next set-point's reference is the reference box's.
    void NextPoint();
    void Stop();
    bool running() const;
    // The certificate of the module whose row is selected (the first when none) once the run
    // is done (nullptr before), and its page as shown; the two saves below save it.
    const Certificate* certificate() const;
    const QImage& page() const { return page_; }
    bool SavePdf();
    bool SaveCsv();
    // Every module's certificate in one folder (CalibrationPanel::SaveAll).
    bool SaveAll();

    QDoubleSpinBox* referenceBox() const { return reference_; }
    QLineEdit* instrumentBox() const { return instrument_; }
    QLineEdit* operatorBox() const { return operator_; }
    QLineEdit* stationBox() const { return station_; }
    QLineEdit* stationsBox() const { return stations_; }
    QSpinBox* setPointsBox() const { return setPoints_; }
    QDoubleSpinBox* ambientBox() const { return ambient_; }
    QDoubleSpinBox* humidityBox() const { return humidity_; }
    QLineEdit* referenceCertificateBox() const { return referenceCertificate_; }
    QDateEdit* referenceDueBox() const { return referenceDue_; }
    QLineEdit* customerBox() const { return customer_; }
    QLineEdit* authoriserBox() const { return authoriser_; }
    QDoubleSpinBox* stabilityBox() const { return stability_; }
    QDoubleSpinBox* uniformityBox() const { return uniformity_; }
    QTableWidget* table() const { return table_; }
    QPushButton* nextPointButton() const { return next_; }
    QProgressBar* progressBar() const { return progress_; }
    QPlainTextEdit* readingsView() const { return readings_; }
    QLabel* statusLabel() const { return status_; }

    // The stations of the bus window's table ("3,7,9") go into the stations box.
    void setFoundStations(std::function<QString()> found) { found_ = std::move(found); }

    // What the title names beside 校准: the port, its settings, the station and the module
    // (StatusLine::LineText); renewed when the window is shown and when a calibration starts.
    void setLineText(std::function<QString()> text) {
        lineText_ = std::move(text);
        UpdateTitle();
    }
    void UpdateTitle();

    // The wall clock the certificates are dated by (tests fix it).
    void setWallClock(std::function<QDateTime()> clock);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowRows();
    void Ended();
    void ShowPage();
    std::size_t Selected() const;

    CalibrationPanel& panel_;
    FileDialogs& files_;
    std::function<QString()> lineText_;
    std::function<QString()> found_;
    QImage page_;
    std::vector<int> connections_;

    QDoubleSpinBox* reference_ = nullptr;
    QLineEdit* instrument_ = nullptr;
    QDoubleSpinBox* uncertainty_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLineEdit* stations_ = nullptr;
    QSpinBox* setPoints_ = nullptr;
    QDoubleSpinBox* ambient_ = nullptr;
    QDoubleSpinBox* humidity_ = nullptr;
    QLineEdit* referenceCertificate_ = nullptr;
    QCheckBox* hasReferenceDue_ = nullptr;
    QDateEdit* referenceDue_ = nullptr;
    QLineEdit* customer_ = nullptr;
    QLineEdit* authoriser_ = nullptr;
    QDoubleSpinBox* stability_ = nullptr;
    QDoubleSpinBox* uniformity_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* found_button_ = nullptr;
    QPushButton* savePdf_ = nullptr;
    QPushButton* saveCsv_ = nullptr;
    QPushButton* saveAll_ = nullptr;
    QTableWidget* table_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* readings_ = nullptr;
    QLabel* preview_ = nullptr;
};

}  // namespace tqm
