#include "records/record_view.h"

#include <QJsonDocument>
#include <QStringList>

#include "records/iso_time.h"

namespace tqm {

namespace {

QString ValueText(const QJsonValue& v) {
    if (v.isUndefined())
        return QString();
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull())
        return QStringLiteral("null");
    const QJsonDocument doc =
        v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

}  // namespace

std::vector<BeforeAfterRow> BeforeAfter(const OperationRecord& r) {
    QStringList names = r.settingsBefore.keys();
    for (const QString& name : r.settingsAfter.keys()) {
        if (!names.contains(name))
            names << name;
    }
    std::vector<BeforeAfterRow> rows;
    for (const QString& name : names) {
        const QJsonValue before = r.settingsBefore.value(name);
        const QJsonValue after = r.settingsAfter.value(name);
        rows.push_back(
            {name, ValueText(before), ValueText(after), !after.isUndefined() && before != after});
    }
    return rows;
}

std::vector<std::pair<QString, QString>> RecordFields(const OperationRecord& r) {
    return {
        {QStringLiteral("id"), r.id},
        {QStringLiteral("kind"), OperationKindName(r.kind)},
        {QStringLiteral("module"), ModuleIdText(r.moduleId)},
        {QStringLiteral("port"), r.port},
        {QStringLiteral("station"), r.station},
        {QStringLiteral("operator"), r.operatorName},
        {QStringLiteral("started"), IsoTime(r.started)},
        {QStringLiteral("ended"), IsoTime(r.ended)},
        {QStringLiteral("outcome"), r.passed ? QStringLiteral("pass") : QStringLiteral("fail")},
        {QStringLiteral("reason"), r.reason},
        {QStringLiteral("identity"), ValueText(r.identity)},
        {QStringLiteral("measurements"), ValueText(r.measurements)},
    };
}

}  // namespace tqm
