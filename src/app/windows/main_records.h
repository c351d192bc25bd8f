#pragma once

#include <QKeySequence>
#include <QObject>
#include <memory>

#include "records/record_store.h"

namespace tqm {

class Dialogs;
class FileDialogs;
class MainWindowLogic;
class SettingsStore;
class frmRecords;

// The main window's records window (F9), made when first asked for, over the store the
// window's logic keeps (MainWindowLogic::KeepRecords: every write of a setting from the groups
// leaves its record there; with a server, what waits is sent again every 30 s).
class MainRecords : public QObject {
    Q_OBJECT
  public:
    // The logic keeps its records (KeepRecords) before this is made.
    MainRecords(QWidget* window, MainWindowLogic& logic, SettingsStore& settings,
                FileDialogs& files, Dialogs& dialogs);
    ~MainRecords() override;

    static QKeySequence recordsKey() { return QKeySequence(Qt::Key_F9); }

    RecordStore& store() { return store_; }
    frmRecords* recordsWindow() const { return view_; }
    frmRecords& ShowRecords();

  private:
    QWidget* window_;
    MainWindowLogic& logic_;
    SettingsStore& settings_;
    FileDialogs& files_;
    Dialogs& dialogs_;
    RecordStore& store_;
    frmRecords* view_ = nullptr;
};

}  // namespace tqm
