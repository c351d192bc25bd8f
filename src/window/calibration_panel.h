#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bus/survey_verdicts.h"
#include "calibration/bath_calibration.h"
#include "calibration/certificate.h"
#include "calibration/laboratory.h"
#include "records/operation_record.h"
#include "serial/event.h"

namespace tqm {

class Dialogs;
class FileDialogs;
class FormState;
class RequestCycle;
class SettingsStore;
class TickClock;
class Timer;

// The window 校准 without its widgets: the modules of one bath calibrated together over the
// main window's open port (BathCalibration, its requests through the window's request cycle and
// its waits on the platform's calibrationPace timer), at one set-point or several, each module
// with its own row, and one laboratory certificate per module at the end.
//
// A run starts with the stations typed ("3,7,9"; none: the main window's address box). At the
// first set-point every module is adjusted; when it is done and more set-points were asked for,
// the panel waits for the next point's reference (NextPoint) and then only checks the modules
// that passed. One module's failure ends only its own row; Stop ends all of them at their next
// step.
// The modules of a survey's table as a list of stations ("3,7,9"), each once.
QString FoundStationsText(const SurveyReport& report);

class CalibrationPanel {
  public:
    struct Window {
        RequestCycle& requests;
        FormState& form;  // the address box and the port list
        Dialogs& dialogs;
        SettingsStore& settings;
        Timer& pace;  // the waits between readings
        TickClock& clock;
    };

    // What the window's boxes hold for one run.
    struct Inputs {
        std::optional<double> referenceC;  // none: not typed
        QString instrumentId;
        std::optional<double> uncertaintyC;
        double toleranceC = 0.2;
        QString operatorName;
        QString stationName;  // the workstation, as records name it
        QString stations;     // "3,7,9"; empty: the main window's address box
        int setPoints = 1;
        // The run's conditions and the two laboratory fields that change from run to run.
        std::optional<double> ambientC;
        std::optional<double> humidityPercent;
        QString referenceCertificate;
        std::optional<QDate> referenceDue;
        QString customer;
        QString authoriser;
        double bathStabilityC = 0;
        double bathUniformityC = 0;
    };

    enum class State { Idle, Running, AwaitingReference, Done };

    // One module's row as the table shows it.
    struct Row {
        std::uint8_t station = 0;
        QString moduleId;
        QString state;
        QString asFound;
        QString offset;
        QString asLeft;
        QString uncertainty;
        QString verdict;
        QString reason;
    };

    explicit CalibrationPanel(Window window);
    ~CalibrationPanel();
    CalibrationPanel(const CalibrationPanel&) = delete;
    CalibrationPanel& operator=(const CalibrationPanel&) = delete;

    // The boxes' defaults: [Calibration] and [Records] of the settings.
    Inputs Defaults() const;

    // Why a run cannot start with these inputs, or nothing when it can.
    enum class Refusal { None, Scanning, PortClosed, NoReference, BadStation };
    // Starts the first set-point; shows why it cannot (and returns it) otherwise.
    Refusal Start(const Inputs& in);
    // The next set-point's reference, once the panel awaits it.
    bool NextPoint(double referenceC);
    // Ends the run at the next step; while awaiting a reference, at once with the points done.
    void Stop();
    State state() const { return state_; }
    bool running() const { return state_ == State::Running; }
    // The set-point being calibrated or last calibrated (0 for the first) and how many were asked.
    std::size_t point() const { return points_.empty() ? 0 : points_.size() - 1; }
    int setPoints() const { return setPoints_; }

    std::size_t rows() const { return stations_.size(); }
    Row row(std::size_t i) const;
    // 0 ... 100 over every set-point.
    int progress() const;
    QString statusText() const { return status_; }

    // Once the run is done: one certificate per module, in the rows' order.
    const std::vector<Certificate>& certificates() const { return certificates_; }
    // Where the records go (none: not kept), what writes a PDF, the certificates' clock.
    void setRecordSink(RecordSink* sink) { sink_ = sink; }
    using PdfWriter = std::function<bool(const Certificate&, const QString&, QString&)>;
    void setPdfWriter(PdfWriter writer) { pdf_ = std::move(writer); }
    void setWallClock(std::function<QDateTime()> clock) { wallClock_ = std::move(clock); }

    // Saves certificate `i` where the user says, as PDF or CSV.
    bool SavePdf(FileDialogs& files, std::size_t i = 0);
    bool SaveCsv(FileDialogs& files, std::size_t i = 0);
    // Saves every module's certificate as station-N.pdf and station-N.csv in one folder: the
    // one of the file the user names the first time; later runs use it again.
    bool SaveAll(FileDialogs& files);
    const QString& folder() const { return folder_; }

    // A row, the status or the progress changed.
    Event<> Changed;
    // Every temperature read: the module's row, degrees, its phase.
    Event<std::size_t, double, CalibrationPhase> Reading;
    // The run is over (certificates made), or a set-point is done and the next one's
    // reference is awaited.
    Event<> Finished;
    Event<> ReferenceWanted;

    // The failure as the window says it ("" when it passed).
    static QString FailureShown(const CalibrationResult& r);
    static QString PhaseShown(CalibrationPhase p);
    static QString VerdictShown(CalibrationVerdict v);

  private:
    void BeginPoint(double referenceC);
    void Pump();
    void PointEnded();
    void EndRun();
    void Say(const QString& text);
    std::uint64_t NowMs();
    // The module's latest calibration and its bath; null when the module was in none.
    const Calibration* Latest(std::size_t i, CalibrationVerdict* worst) const;

    Window window_;
    RecordSink* sink_ = nullptr;
    struct NoRecords : RecordSink {
        QString Record(const OperationRecord&) override { return {}; }
    } none_;
    PdfWriter pdf_;
    std::function<QDateTime()> wallClock_ = &QDateTime::currentDateTime;

    State state_ = State::Idle;
    CalibrationSettings base_;
    int intervalDays_ = 0;
    int setPoints_ = 1;
    Laboratory lab_;
    RunConditions run_;
    std::vector<std::uint8_t> stations_;
    std::vector<std::unique_ptr<BathCalibration>> points_;
    std::vector<Certificate> certificates_;
    QString status_;
    QString folder_;
    bool inFlight_ = false;
    bool stopAsked_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t elapsedMs_ = 0;
    std::uint32_t lastTick_ = 0;
    int tick_ = 0;
};

}  // namespace tqm
