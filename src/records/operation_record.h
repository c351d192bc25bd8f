#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "records/module_id.h"

namespace tqm {

// What a production line keeps of every operation on a module: provisioning, calibration,
// applying a profile, writing settings, moving it to another station address, the
// communication reset.
enum class OperationKind { Provision, Calibration, ProfileApply, SettingWrite, Readdress, Reset };

// "provision", "calibration", "profile-apply", "setting-write", "readdress", "reset": the names
// records are stored and queried by.
QString OperationKindName(OperationKind kind);
std::optional<OperationKind> OperationKindFromName(const QString& name);

struct OperationRecord {
    // A UUID made when the operation starts; a record sent twice is stored once by it.
    QString id;
    OperationKind kind = OperationKind::SettingWrite;
    // The random id read from the module operated on, in the same operation; none when it
    // could not be read.
    ModuleId moduleId;
    // The module's line identity: station address, baud, parity, stop bits, sensor type.
    QJsonObject identity;
    QString port;          // the port as the user named it (COMn or a device path)
    QString station;       // the workstation, from the settings
    QString operatorName;  // from the settings
    QDateTime started;     // wall-clock times, kept with their UTC offset
    QDateTime ended;
    bool passed = false;
    QString reason;  // why it failed; empty when it passed
    // Register name -> value as the user reads it (units and list texts of the register map).
    QJsonObject settingsBefore;
    QJsonObject settingsAfter;
    // What was measured: readings, as-found and as-left, reference values.
    QJsonArray measurements;
};

// "provision, calibration, profile-apply, setting-write, readdress or reset", for messages.
QString OperationKindList();

// Where operations leave their records. The window, the command line and tests each hand the
// pieces that operate on a module one sink. Record answers why the record could not be kept
// (the file locked or full, the server refusing); empty when it was kept. A record that waits
// for a server it cannot reach yet is kept.
class RecordSink {
  public:
    virtual ~RecordSink() = default;
    virtual QString Record(const OperationRecord& record) = 0;
};

}  // namespace tqm
