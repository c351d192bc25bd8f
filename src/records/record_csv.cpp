#include "records/record_csv.h"

#include <QJsonDocument>

#include "records/csv_writer.h"
#include "records/iso_time.h"
#include "records/record_json.h"

namespace tqm {

namespace {

template <typename Json>
QString Compact(const Json& json) {
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

}  // namespace

QString RecordsCsvHeader() {
    return QStringLiteral(
        "id,kind,module_id,station,operator,port,started,ended,outcome,reason,identity,"
        "settings_before,settings_after,measurements");
}

QString RecordCsvLine(const OperationRecord& r) {
    const QStringList fields{r.id,
                             OperationKindName(r.kind),
                             ModuleIdText(r.moduleId),
                             r.station,
                             r.operatorName,
                             r.port,
                             IsoTime(r.started),
                             IsoTime(r.ended),
                             r.passed ? QStringLiteral("pass") : QStringLiteral("fail"),
                             r.reason,
                             Compact(r.identity),
                             Compact(r.settingsBefore),
                             Compact(r.settingsAfter),
                             Compact(r.measurements)};
    return CsvLine(fields);
}

}  // namespace tqm
