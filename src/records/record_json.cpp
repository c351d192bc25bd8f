#include "records/record_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>

#include "records/iso_time.h"

namespace tqm {

namespace {

// An id is a UUID in practice; anything longer than this is no id a tool made.
constexpr int kMaxIdLength = 100;

// Returns true for an absent or null field and leaves `into` as it was, so callers rely on its
// default. Fields that must be present need their own check afterwards.
bool TextField(const QJsonObject& o, const char* key, QString& into, QString& why) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString()) {
        why = QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key));
        return false;
    }
    into = v.toString();
    return true;
}

bool ObjectField(const QJsonObject& o, const char* key, QJsonObject& into, QString& why) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isObject()) {
        why = QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key));
        return false;
    }
    into = v.toObject();
    return true;
}

// Reads the field as text first, so a number is refused as "not a string" before any time is
// parsed.
bool TimeField(const QJsonObject& o, const char* key, bool required, QDateTime& into,
               QString& why) {
    QString text;
    if (!TextField(o, key, text, why))
        return false;
    // An absent, null or empty optional time leaves `into` invalid. A required one goes on to the
    // parser, which rejects empty text, and that is how a missing start time is refused.
    if (text.isEmpty() && !required)
        return true;
    into = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!into.isValid()) {
        why = QStringLiteral("\"%1\" is not an ISO 8601 time").arg(QLatin1String(key));
        return false;
    }
    return true;
}

}  // namespace

QJsonObject RecordToJson(const OperationRecord& r) {
    return QJsonObject{
        {QStringLiteral("id"), r.id},
        {QStringLiteral("kind"), OperationKindName(r.kind)},
        {QStringLiteral("moduleId"), ModuleIdJson(r.moduleId)},
        {QStringLiteral("identity"), r.identity},
        {QStringLiteral("port"), r.port},
        {QStringLiteral("station"), r.station},
        {QStringLiteral("operator"), r.operatorName},
        {QStringLiteral("started"), IsoTime(r.started)},
        {QStringLiteral("ended"), IsoTime(r.ended)},
        {QStringLiteral("passed"), r.passed},
        {QStringLiteral("reason"), r.reason},
        {QStringLiteral("settingsBefore"), r.settingsBefore},
        {QStringLiteral("settingsAfter"), r.settingsAfter},
        {QStringLiteral("measurements"), r.measurements},
    };
}

std::optional<OperationRecord> RecordFromJson(const QJsonObject& o, QString& why) {
    OperationRecord r;
    if (!TextField(o, "id", r.id, why))
        return std::nullopt;
    if (r.id.trimmed().isEmpty() || r.id.size() > kMaxIdLength) {
        why = QStringLiteral("\"id\" is missing or longer than %1 characters").arg(kMaxIdLength);
        return std::nullopt;
    }
    QString kind;
    if (!TextField(o, "kind", kind, why))
        return std::nullopt;
    const std::optional<OperationKind> k = OperationKindFromName(kind);
    if (!k) {
        why = QStringLiteral("\"kind\" is not one of ") + OperationKindList();
        return std::nullopt;
    }
    r.kind = *k;
    const QJsonValue passed = o.value(QLatin1String("passed"));
    if (!passed.isBool()) {
        why = QStringLiteral("\"passed\" is not true or false");
        return std::nullopt;
    }
    r.passed = passed.toBool();
    const QJsonValue measurements = o.value(QLatin1String("measurements"));
    if (measurements.isArray()) {
        r.measurements = measurements.toArray();
    } else if (!measurements.isUndefined() && !measurements.isNull()) {
        why = QStringLiteral("\"measurements\" is not an array");
        return std::nullopt;
    }
    if (!ModuleIdFromJson(o.value(QLatin1String("moduleId")), r.moduleId)) {
        why = QStringLiteral("\"moduleId\" is not a module id (0 to 65535)");
        return std::nullopt;
    }
    if (TextField(o, "port", r.port, why) && TextField(o, "station", r.station, why) &&
        TextField(o, "operator", r.operatorName, why) && TextField(o, "reason", r.reason, why) &&
        ObjectField(o, "identity", r.identity, why) &&
        ObjectField(o, "settingsBefore", r.settingsBefore, why) &&
        ObjectField(o, "settingsAfter", r.settingsAfter, why) &&
        TimeField(o, "started", true, r.started, why) && TimeField(o, "ended", false, r.ended, why))
        return r;
    return std::nullopt;
}

std::optional<OperationRecord> ParseRecordLine(const QByteArray& text, qint64 number,
                                               QString& why) {
    why.clear();
    const QByteArray line = text.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    std::optional<OperationRecord> record;
    if (error.error != QJsonParseError::NoError)
        why = error.errorString();
    else if (!doc.isObject())
        why = QStringLiteral("not a JSON object");
    else
        record = RecordFromJson(doc.object(), why);
    if (!record)
        why = QStringLiteral("line %1: %2").arg(number).arg(why);
    return record;
}

ParsedRecordLines ParseRecordLines(const QByteArray& text) {
    ParsedRecordLines parsed;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString why;
        std::optional<OperationRecord> record = ParseRecordLine(lines[i], i + 1, why);
        if (!why.isEmpty()) {
            parsed.records.clear();
            parsed.error = why;
            return parsed;
        }
        if (record)
            parsed.records.push_back(std::move(*record));
    }
    return parsed;
}

}  // namespace tqm
