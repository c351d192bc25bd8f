#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "records/operation_record.h"
#include "records/record_store.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tqm {

class Dialogs;
class FileDialogs;
class RecordsSender;
class SettingsStore;

// The records window (F9): the records of the operations on modules, filtered by module id,
// days and outcome, newest last, exported as CSV as shown; and the station and operator the
// window's records are made under (the settings' [Records] Station and Operator).
class frmRecords : public QWidget {
    Q_OBJECT
  public:
    frmRecords(RecordStore& store, SettingsStore& settings, FileDialogs& files, Dialogs& dialogs,
               QWidget* parent = nullptr);

    // Reads the records the filter names and shows them.
    void Query();
    bool ExportCsv(const QString& path, QString* error) const;

    // Shows the state of the records waiting for the server (null: no server).
    void showSender(RecordsSender* sender);
    QLabel* queue() const { return queue_; }
    // Opens the row's whole record in a window of its own (what a double-click does): every
    // field, and its settings before and after side by side. The last one opened, or null.
    QWidget* OpenRecord(int row);
    QWidget* recordWindow() const { return detail_; }

    // Called after the station or operator has been saved.
    std::function<void()> authorChanged;

    QLineEdit* moduleBox() const { return module_; }
    QCheckBox* daysBox() const { return days_; }
    QDateEdit* fromBox() const { return from_; }
    QDateEdit* toBox() const { return to_; }
    QComboBox* outcomeBox() const { return outcome_; }
    QTableWidget* table() const { return table_; }
    QLabel* status() const { return status_; }
    QLineEdit* stationBox() const { return station_; }
    QLineEdit* operatorBox() const { return operator_; }
    QPushButton* queryButton() const { return query_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* saveAuthorButton() const { return saveAuthor_; }
    const std::vector<OperationRecord>& shown() const { return shown_; }

  private:
    void AskExportCsv();
    void SaveAuthor();
    // Nullopt when the module box holds no module id.
    std::optional<RecordFilter> Filter() const;

    RecordStore& store_;
    SettingsStore& settings_;
    FileDialogs& files_;
    Dialogs& dialogs_;
    QLineEdit* module_ = nullptr;
    QCheckBox* days_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* outcome_ = nullptr;
    QPushButton* query_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* queue_ = nullptr;
    RecordsSender* sender_ = nullptr;
    QWidget* detail_ = nullptr;
    QPushButton* export_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QPushButton* saveAuthor_ = nullptr;
    std::vector<OperationRecord> shown_;
};

}  // namespace tqm
