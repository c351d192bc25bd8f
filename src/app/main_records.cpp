#include "app/main_records.h"

#include <QShortcut>
#include <QWidget>

#include "app/frm_records.h"
#include "settings/record_settings.h"
#include "window/port_panel.h"

namespace tqm {

MainRecords::MainRecords(QWidget* window, frmMainLogic& logic, SettingsStore& settings,
                         FileDialogs& files, Dialogs& dialogs)
    : QObject(window),
      window_(window),
      logic_(logic),
      settings_(settings),
      files_(files),
      dialogs_(dialogs),
      store_(std::make_unique<RecordStore>(LoadRecordSettings(settings).store)) {
    // A file that cannot be opened now is tried again at each record; the records window
    // says why.
    store_->Open();
    logic_.setRecordSink(store_.get());
    if (store_->config().UsesServer()) {
        retry_.setInterval(kRetryMs);
        connect(&retry_, &QTimer::timeout, this, [this] { store_->Flush(); });
        retry_.start();
    }
    auto* shortcut = new QShortcut(recordsKey(), window_);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { ShowRecords(); });
}

MainRecords::~MainRecords() {
    logic_.setRecordSink(nullptr);
    delete view_;
}

frmRecords& MainRecords::ShowRecords() {
    if (view_ == nullptr) {
        view_ = new frmRecords(*store_, settings_, files_, dialogs_, window_);
        // The groups' records name the station and operator just saved.
        view_->authorChanged = [this] { logic_.setRecordSink(store_.get()); };
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
    view_->Query();
    return *view_;
}

}  // namespace tqm
