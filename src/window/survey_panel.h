#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bus/readdress.h"
#include "bus/station_stats.h"
#include "bus/survey.h"
#include "bus/survey_verdicts.h"
#include "exchange/outcome.h"
#include "module/line_settings.h"
#include "serial/event.h"
#include "window/setting_write_record.h"

namespace tqm {

class ClickTable;
class Dialogs;
class FileDialogs;
class FormState;
class PortPanel;
class RequestCycle;

// The bus window without its widgets: the survey of the line on the main window's port
// (BusSurvey), its table, the pick of a module into the main window, its re-addressing
// (ReAddressing) and the table as CSV.
//
// Every request goes through the window's request cycle, one at a time: the next step is sent
// once the previous one's outcome has come, so the window's events run between any two and the
// monitor shows every frame as usual. Like the detection scan, the survey reopens the window's
// serial object at each step's settings (rate, parity and stop bits) and keeps the port panel
// and the parameter groups locked while it runs; the port is closed again at its end.
class SurveyPanel {
  public:
    // 0: the turnaround is learned from the answers to the broadcast probes.
    static constexpr std::uint32_t kDefaultTurnaroundMs = 0;
    static constexpr std::uint32_t kMaxTurnaroundMs = 1000;

    // What the panel uses of the main window.
    struct Window {
        RequestCycle& requests;
        PortPanel& panel;
        FormState& form;
        ClickTable& clicks;
        Dialogs& dialogs;
    };

    explicit SurveyPanel(Window window);
    ~SurveyPanel();
    SurveyPanel(const SurveyPanel&) = delete;
    SurveyPanel& operator=(const SurveyPanel&) = delete;

    // What the next survey tries: every setting of the module, or only the rate, parity and
    // stop bits the main window's lists name; and the turnaround allowance of each time-out
    // (0: learned).
    void setOnlyWindowSettings(bool on) { onlyWindowSettings_ = on; }
    bool onlyWindowSettings() const { return onlyWindowSettings_; }
    void setTurnaroundMs(std::uint32_t ms);
    std::uint32_t turnaroundMs() const { return turnaroundMs_; }
    SurveyOptions Options() const;
    // The longest a request waits for its answer's first byte (SurveyOptions::ceilingMs): the
    // ceiling of the window's exchange (its line options).
    std::uint32_t CeilingMs() const;
    // The port of the main window's list; nullopt when it names none.
    std::optional<int> Port() const;
    // The line settings the main window's lists name.
    LineSettings WindowLine() const;

    // The worst case of the survey's first phase as it would start now; the sweep's is known
    // once the probes have been answered, and told in the phase's text.
    std::uint64_t SettingsEstimateUs() const;
    QString EstimateText() const;
    // The survey running, or nullptr.
    const BusSurvey* survey() const { return survey_.get(); }

    // Starts the survey on the main window's port; a port the technician has open is closed
    // first. False (and a message) when it cannot start.
    bool Start();
    // The survey ends once the request on the line has its outcome: nothing more is sent.
    void Stop();
    bool running() const { return survey_ != nullptr || move_ != nullptr; }
    bool surveying() const { return survey_ != nullptr; }
    // A stop was asked for and waits for the request on the line.
    bool stopping() const { return survey_ != nullptr && stopRequested_; }
    int percent() const { return percent_; }
    const QString& phaseText() const { return phaseText_; }
    // Steps sent by the current or last survey, and the time-out of the last one.
    int stepsSent() const { return stepsSent_; }
    std::uint32_t stepTimeoutMs() const { return stepTimeoutMs_; }

    // The last survey's table (kept when it was stopped), with the moves made since.
    const SurveyReport& report() const { return report_; }
    bool stopped() const { return stopped_; }

    // Selects the row's port, rate, parity, stop bits and station address in the main window
    // (a port open there is closed first). Only a row with one module can be picked.
    bool Pick(int row);
    // Moves the row's module to station address `to`: refused when something answers there.
    // False when it cannot start; the outcome is told when it ends.
    bool ReAddress(int row, int to);
    const std::optional<ReAddressing::Result>& lastMove() const { return lastMove_; }
    // Where each move leaves its record once it has ended (null: nowhere), whose it is, and
    // the records' clock.
    void setRecords(RecordSink* sink, RecordAuthor author, std::function<QDateTime()> now);

    // The table as CSV, the columns of tqm8lk-cli survey's table.
    QString CsvText() const;
    // Asks for a file through the dialogs and writes the CSV there.
    bool SaveCsv(FileDialogs& files);

    // Progress, phase or running changed.
    Event<> Changed;
    // A survey or a move has ended: the table is new.
    Event<> Finished;

    // The verdict in the window's words (the other cells: SurveyRow, src/bus/survey_table.h).
    static QString VerdictText(Verdict verdict);
    // The line's health of a row's station at its setting as the last survey saw it, what
    // tqm8lk-cli survey prints at its end (null: not read there). Its cells for the table:
    // reads, failures, turnaround median and worst, the latency seen, the echo, CRC errors,
    // frames nobody asked for; "-" each where it was not read.
    const StationStats* Health(const StationReport& r) const;
    static constexpr int kHealthColumns = 7;
    static QStringList HealthColumns();
    QStringList HealthCells(const StationReport& r) const;

  private:
    void Lock(bool locked);
    bool OpenAt(const LineSettings& line);
    void Step();
    void Taken(const Outcome& o);
    void SetPhase(const SurveyStep& step);
    void End(const QString& failure);
    void EndMove();
    void CloseOwnPort();
    void Warn(const QString& text);

    Window w_;
    bool onlyWindowSettings_ = false;
    std::uint32_t turnaroundMs_ = kDefaultTurnaroundMs;

    std::unique_ptr<BusSurvey> survey_;
    std::unique_ptr<ReAddressing> move_;
    std::size_t moveRow_ = 0;
    int moveTo_ = 0;
    std::optional<ReAddressing::Result> lastMove_;
    RecordSink* records_ = nullptr;
    RecordAuthor author_;
    std::function<QDateTime()> now_;
    QDateTime moveStarted_;
    QString movePort_;
    int port_ = 0;
    std::optional<LineSettings> openLine_;
    bool stopRequested_ = false;
    bool stopped_ = false;
    int percent_ = 0;
    int stepsSent_ = 0;
    QString phaseText_;
    SurveyReport report_;
    // The exchange's id of the step on the line (0: none), and a count that changes with every
    // step, so an outcome of an earlier one (cancelled by a close) is not taken for this one's.
    std::uint64_t stepId_ = 0;
    std::uint64_t token_ = 0;
    std::uint32_t stepTimeoutMs_ = 0;
    std::uint64_t stepSentUs_ = 0;  // when the step on the line was written
    int sentConn_ = 0;
    int echoConn_ = 0;
    int frameConn_ = 0;
    SurveyHealth health_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tqm
