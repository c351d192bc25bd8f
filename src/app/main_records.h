#pragma once

#include <QKeySequence>
#include <QObject>
#include <QTimer>
#include <memory>

#include "records/record_store.h"

namespace tqm {

class Dialogs;
class FileDialogs;
class SettingsStore;
class frmMainLogic;
class frmRecords;

// The main window's records: the store of the settings' [Records], where every write of a
// setting from the groups leaves its record; with a server, what waits is sent again every
// 30 s; the records window (F9), made when first asked for.
class MainRecords : public QObject {
    Q_OBJECT
  public:
    MainRecords(QWidget* window, frmMainLogic& logic, SettingsStore& settings, FileDialogs& files,
                Dialogs& dialogs);
    ~MainRecords() override;

    static QKeySequence recordsKey() { return QKeySequence(Qt::Key_F9); }
    static constexpr int kRetryMs = 30000;

    RecordStore& store() { return *store_; }
    frmRecords* recordsWindow() const { return view_; }
    frmRecords& ShowRecords();

  private:
    QWidget* window_;
    frmMainLogic& logic_;
    SettingsStore& settings_;
    FileDialogs& files_;
    Dialogs& dialogs_;
    std::unique_ptr<RecordStore> store_;
    QTimer retry_;
    frmRecords* view_ = nullptr;
};

}  // namespace tqm
