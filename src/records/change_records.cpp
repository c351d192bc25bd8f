#include "records/change_records.h"

#include <QUuid>

namespace tqm {

OperationRecord ReaddressRecord(const ModuleId& id, int from, int to, bool moved) {
    const QString key = QStringLiteral("station-address");
    OperationRecord r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.kind = OperationKind::Readdress;
    r.moduleId = id;
    r.identity = QJsonObject{{key, from}};
    r.settingsBefore = QJsonObject{{key, from}};
    if (moved)
        r.settingsAfter = QJsonObject{{key, to}};
    r.measurements =
        QJsonArray{QJsonObject{{QStringLiteral("register"), key}, {QStringLiteral("written"), to}}};
    return r;
}

}  // namespace tqm
