/*
 * Builds the window's pieces from one Platform, wires them to each other and, once KeepRecords is
 * called, gives them a shared sink for operation records. A record goes through the sink into the
 * local store, and with a server the sender is then prompted to pass it on. The destructor undoes
 * this wiring before the members go.
 */
#include "mainwindow/main_window_logic.h"

#include "settings/firmware_code_file.h"
#include "settings/record_settings.h"
#include "window/control_spec.h"
#include "window/setting_write_record.h"

namespace tqm {

// Members are initialised in the order the header declares them, whatever the order here, so a
// piece may be handed only references to members declared above it.
MainWindowLogic::MainWindowLogic(Platform& platform)
    : platform_(platform),
      files_(&platform.files),
      form_(FrmMainControls()),
      clicks_(form_),
      monitor_(form_, platform.settings),
      requests_(platform.Timer1, platform.clock, platform.dialogs, monitor_),
      lineOptions_(platform.settings, requests_),
      groups_(form_, clicks_, requests_, platform.dialogs, LoadFirmwareCodes(platform.settings)),
      window_(platform, form_, clicks_, monitor_, requests_, groups_),
      detection_(window_, form_, clicks_, requests_, monitor_),
      trend_(TrendFeed::Window{requests_, window_, form_, platform.dialogs, platform.settings},
             platform.trendPoll, platform.trendRedraw),
      trendView_(trend_, files_, platform.dialogs),
      profiles_(form_, requests_, platform.dialogs, files_),
      survey_(SurveyPanel::Window{requests_, window_, form_, clicks_, platform.dialogs}),
      calibration_(CalibrationPanel::Window{requests_, form_, platform.dialogs, platform.settings,
                                            platform.calibrationPace, platform.clock}),
      status_(groups_, requests_, form_) {}

// The panels are destroyed after the sink, the sender and the store, so they are detached first.
// The retry timer belongs to the platform and its handler captures `this`, so it must be
// disconnected too.
MainWindowLogic::~MainWindowLogic() {
    if (records_) {
        if (retryConn_ != 0) {
            platform_.recordsRetry.setEnabled(false);
            platform_.recordsRetry.Tick.disconnect(retryConn_);
        }
        profiles_.setRecordSink(nullptr);
        window_.setRecordSink(nullptr);
        survey_.setRecords(nullptr, {}, {});
        calibration_.setRecordSink(nullptr);
    }
}

// An empty result means the record was taken; other text says why it was lost. Without a sender,
// the store's own answer is returned.
QString MainWindowLogic::SendingSink::Record(const OperationRecord& r) {
    QString lost = logic->records_->Record(r);
    if (!lost.isEmpty() && logic->sender_) {
        // The local file did not take it (a full disk): the sender's thread sends it straight
        // to the server, and the window says only when that fails too (RecordLost).
        logic->sender_->SendStraight(r);
        return QString();
    }
    if (logic->sender_)
        logic->sender_->Send();
    return lost;
}

void MainWindowLogic::KeepRecords() {
    if (records_)
        return;
    RecordStoreConfig config = LoadRecordSettings(platform_.settings).store;
    if (config.UsesServer()) {
        // The window's thread only queues; the sender's thread talks to the server.
        sender_ = std::make_unique<RecordsSender>(config);
        // Cleared after the sender is built and before the store is, so the change reaches the
        // store's configuration alone.
        config.sendsOnRecord = false;
    }
    records_ = std::make_unique<RecordStore>(config);
    records_->Open();
    // Set before the sink is handed out, because Record reaches the store and the sender through
    // it.
    sink_.logic = this;
    window_.setRecordSink(&sink_);
    profiles_.setRecordSink(&sink_);
    calibration_.setRecordSink(&sink_);
    ShareAuthor();
    if (sender_) {
        // With the sender as context object too, the connection ends when the sender is destroyed.
        QObject::connect(sender_.get(), &RecordsSender::RecordLost, sender_.get(),
                         [this](const QString& why) {
                             platform_.dialogs.Show(Dialogs::Icon::Warning, RecordLostText(why));
                         });
        platform_.recordsRetry.setInterval(kRecordsRetryMs);
        retryConn_ = platform_.recordsRetry.Tick.connect([this] { sender_->Send(); });
        platform_.recordsRetry.setEnabled(true);
        // Starts on waiting records now instead of at the first tick, 30 seconds later.
        sender_->Send();
    }
}

// Does nothing before KeepRecords, which reads the author itself through ShareAuthor.
void MainWindowLogic::RecordAuthorChanged() {
    if (records_) {
        window_.setRecordSink(&sink_);
        ShareAuthor();
    }
}

// Station and operator are read from the settings at this moment, so a later change needs another
// call; the time is passed as a function and taken whenever that is called.
void MainWindowLogic::ShareAuthor() {
    const RecordSettings s = LoadRecordSettings(platform_.settings);
    survey_.setRecords(&sink_, RecordAuthor{s.station, s.operatorName},
                       [] { return QDateTime::currentDateTime(); });
}

}  // namespace tqm
