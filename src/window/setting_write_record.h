#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>

#include "exchange/outcome.h"
#include "module/request.h"
#include "records/operation_record.h"

namespace tqm {

// Whose the window's records are and when: the station and operator of the settings, and the
// wall clock (the tests' is virtual).
struct RecordAuthor {
    QString station;
    QString operatorName;
};

// One write of a setting from the window's parameter groups, as it went.
struct SettingWrite {
    Request request;                      // the write: station, register, value
    std::optional<std::uint16_t> before;  // the register as the window last read or wrote it
    ModuleId moduleId;                    // read from the station before the write
    QString port;                         // the port list's entry, "COM1"
    QDateTime started;
    QDateTime ended;
    Outcome outcome;
};

// The register's value as the user reads it: a number where the module's conversion writes
// one ("-0.4" -> -0.4), the list's text otherwise ("even").
QJsonValue SettingValueJson(std::uint16_t reg, std::uint16_t raw);

// The record a setting write leaves: settings before (when the window knew the register)
// and after (when the module took the write) by the register's name, the value asked for among
// the measurements, the outcome's reason when it failed.
OperationRecord SettingWriteRecord(const SettingWrite& write, const RecordAuthor& author);

// What the window says when a change to a module was made but its record could not be kept:
// "记录未能保存: database is locked".
QString RecordLostText(const QString& why);

}  // namespace tqm
