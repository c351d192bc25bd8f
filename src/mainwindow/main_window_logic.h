#pragma once

#include <memory>

#include "detect/detection_panel.h"
#include "records/record_store.h"
#include "records/records_sender.h"
#include "window/calibration_panel.h"
#include "window/click_table.h"
#include "window/file_dialogs.h"
#include "window/form_state.h"
#include "window/line_options.h"
#include "window/monitor_log.h"
#include "window/parameter_groups.h"
#include "window/platform.h"
#include "window/port_panel.h"
#include "window/profile_panel.h"
#include "window/request_cycle.h"
#include "window/status_line.h"
#include "window/survey_panel.h"
#include "window/trend_feed.h"
#include "window/trend_view.h"

namespace tqm {

// The main window's logic put together: the one place that builds every piece of it from one
// Platform and owns it, the timers it uses included (they come from the platform). Each piece is
// handed only what it uses; the widgets (src/app) are handed references to the pieces.
//
// Built in this order, destroyed in the reverse: the file dialogs' relay, the form, the click
// table, the monitor, the request cycle (with the window's LineExchange), its line options, the
// parameter groups, the port panel, the detection panel (so its engine is released while the
// serial object lives), the trend's feed and its view, the profile panel, the bus window's survey
// panel, the calibration window's panel, the status line, and the records' store once KeepRecords
// is called.
class MainWindowLogic {
  public:
    explicit MainWindowLogic(Platform& platform);
    ~MainWindowLogic();
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    Platform& platform() { return platform_; }
    FormState& form() { return form_; }
    ClickTable& clicks() { return clicks_; }
    MonitorLog& monitor() { return monitor_; }
    RequestCycle& requests() { return requests_; }
    LineOptionsPanel& lineOptions() { return lineOptions_; }
    ParameterGroups& groups() { return groups_; }
    frmMainLogic& window() { return window_; }
    DetectionPanel& detection() { return detection_; }
    TrendFeed& trend() { return trend_; }
    TrendView& trendView() { return trendView_; }
    ProfilePanel& profiles() { return profiles_; }
    SurveyPanel& survey() { return survey_; }
    CalibrationPanel& calibration() { return calibration_; }
    StatusLine& status() { return status_; }
    // The file dialogs every piece and window of the main window is handed: the platform's,
    // unless a test points them elsewhere.
    FileDialogsRelay& files() { return files_; }

    // The records of the settings' [Records]: opens their store (a file that cannot be opened
    // now is tried again at each record), leaves every setting write of the groups and every
    // profile loaded in it and, with a server, sends what waits again on the platform's
    // recordsRetry timer every kRecordsRetryMs. The program calls it once; a second call does
    // nothing. Without it (most tests) nothing is recorded.
    void KeepRecords();
    static constexpr int kRecordsRetryMs = 30000;
    // The store, or null before KeepRecords.
    RecordStore* records() { return records_.get(); }
    // Where the window's operations leave their records: the store, and with a server the
    // sender is asked to send at once. Null before KeepRecords.
    RecordSink* recordSink() { return records_ ? &sink_ : nullptr; }
    // The records' sender to the server, on a thread of its own; null without a server.
    RecordsSender* sender() { return sender_.get(); }
    // The station or operator of [Records] changed: the groups' records name the new ones.
    void RecordAuthorChanged();

  private:
    // The survey panel's moves leave their records with the settings' station and operator.
    void ShareAuthor();
    Platform& platform_;
    FileDialogsRelay files_;
    FormState form_;
    ClickTable clicks_;
    MonitorLog monitor_;
    RequestCycle requests_;
    LineOptionsPanel lineOptions_;
    ParameterGroups groups_;
    frmMainLogic window_;
    DetectionPanel detection_;
    TrendFeed trend_;
    TrendView trendView_;
    ProfilePanel profiles_;
    SurveyPanel survey_;
    CalibrationPanel calibration_;
    StatusLine status_;
    std::unique_ptr<RecordStore> records_;
    std::unique_ptr<RecordsSender> sender_;
    struct SendingSink : RecordSink {
        MainWindowLogic* logic = nullptr;
        QString Record(const OperationRecord& r) override;
    } sink_;
    int retryConn_ = 0;
};

}  // namespace tqm
