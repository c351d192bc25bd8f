#include "mainwindow/main_window_logic.h"

#include "settings/firmware_code_file.h"
#include "settings/record_settings.h"
#include "window/control_spec.h"

namespace tqm {

MainWindowLogic::MainWindowLogic(Platform& platform)
    : platform_(platform),
      files_(&platform.files),
      form_(FrmMainControls()),
      clicks_(form_),
      monitor_(form_, platform.settings),
      requests_(platform.Timer1, platform.clock, platform.dialogs, monitor_),
      groups_(form_, clicks_, requests_, platform.dialogs, LoadFirmwareCodes(platform.settings)),
      window_(platform, form_, clicks_, monitor_, requests_, groups_),
      detection_(window_, form_, clicks_, requests_, monitor_),
      trend_(TrendFeed::Window{requests_, clicks_, window_, form_, platform.dialogs,
                               platform.settings},
             platform.trendPoll, platform.trendRedraw),
      profiles_(form_, requests_, platform.dialogs, files_),
      survey_(SurveyPanel::Window{requests_, window_, form_, clicks_, platform.dialogs}) {}

MainWindowLogic::~MainWindowLogic() {
    if (records_) {
        if (retryConn_ != 0) {
            platform_.recordsRetry.setEnabled(false);
            platform_.recordsRetry.Tick.disconnect(retryConn_);
        }
        profiles_.setRecordSink(nullptr);
        window_.setRecordSink(nullptr);
        survey_.setRecords(nullptr, {}, {});
    }
}

void MainWindowLogic::KeepRecords() {
    if (records_)
        return;
    records_ = std::make_unique<RecordStore>(LoadRecordSettings(platform_.settings).store);
    records_->Open();
    window_.setRecordSink(records_.get());
    profiles_.setRecordSink(records_.get());
    ShareAuthor();
    if (records_->config().UsesServer()) {
        platform_.recordsRetry.setInterval(kRecordsRetryMs);
        retryConn_ = platform_.recordsRetry.Tick.connect([this] { records_->Flush(); });
        platform_.recordsRetry.setEnabled(true);
    }
}

void MainWindowLogic::RecordAuthorChanged() {
    if (records_) {
        window_.setRecordSink(records_.get());
        ShareAuthor();
    }
}

void MainWindowLogic::ShareAuthor() {
    const RecordSettings s = LoadRecordSettings(platform_.settings);
    survey_.setRecords(records_.get(), RecordAuthor{s.station, s.operatorName},
                       [] { return QDateTime::currentDateTime(); });
}

}  // namespace tqm
