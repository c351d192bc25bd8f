/*
 * Opens the records window from its shortcut or from a caller such as the menu, making it at the
 * first request and querying the store anew at each one.
 */
#include "app/windows/main_records.h"

#include <QShortcut>
#include <QWidget>

#include "app/windows/frm_records.h"
#include "mainwindow/main_window_logic.h"

namespace tqm {

MainRecords::MainRecords(QWidget* window, MainWindowLogic& logic, SettingsStore& settings,
                         FileDialogs& files, Dialogs& dialogs)
    : QObject(window),
      window_(window),
      logic_(logic),
      settings_(settings),
      files_(files),
      dialogs_(dialogs),
      store_(*logic.records()) {
    auto* shortcut = new QShortcut(recordsKey(), window_);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { ShowRecords(); });
}

// The view's authorChanged callback points into this object, so the view is deleted here, before
// the members go. It is null if never opened, which delete accepts.
MainRecords::~MainRecords() {
    delete view_;
}

frmRecords& MainRecords::ShowRecords() {
    if (view_ == nullptr) {
        view_ = new frmRecords(store_, settings_, files_, dialogs_, window_);
        view_->showSender(logic_.sender());
        // The groups' records name the station and operator just saved.
        view_->authorChanged = [this] { logic_.RecordAuthorChanged(); };
    }
    view_->show();
    view_->raise();
    view_->activateWindow();
    // Runs for a reused window too, so records added since the last opening appear.
    view_->Query();
    return *view_;
}

}  // namespace tqm
