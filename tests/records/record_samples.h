#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include "records/operation_record.h"
#include "records/record_store.h"

namespace tqm::test {

// A record as an operation leaves it, with every field filled; its module id as a user types
// it ("2BD4" is hex, "11" decimal).
inline OperationRecord SampleRecord(const QString& id, const QString& moduleId,
                                    const QDateTime& started, bool passed,
                                    OperationKind kind = OperationKind::Provision,
                                    const QString& station = QStringLiteral("line-1")) {
    OperationRecord r;
    r.id = id;
    r.kind = kind;
    r.moduleId = ParseModuleId(moduleId);
    r.identity = QJsonObject{{QStringLiteral("station-address"), 5},
                             {QStringLiteral("baud-rate"), 19200},
                             {QStringLiteral("parity"), QStringLiteral("none")}};
    r.port = QStringLiteral("/dev/serial/by-id/usb-FTDI_A1-if00-port0");
    r.station = station;
    r.operatorName = QStringLiteral("王工");
    r.started = started;
    r.ended = started.addSecs(12);
    r.passed = passed;
    r.reason = passed ? QString() : QStringLiteral("sensor error, \"-2048\"\nread back");
    r.settingsBefore = QJsonObject{{QStringLiteral("offset"), 0.0}};
    r.settingsAfter = QJsonObject{{QStringLiteral("offset"), -0.4}};
    r.measurements = QJsonArray{QJsonObject{{QStringLiteral("temperature"), 24.9}}};
    return r;
}

// 10:00 local time on a day of December 2026, taken at UTC+08:00.
inline QDateTime At(int day, int hour = 10) {
    // The offset is 28800 seconds whatever the machine's zone, so At(5) is 02:00 UTC on the 5th.
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0), QTimeZone(8 * 3600));
}

}  // namespace tqm::test
