/*
 * Turns one finished setting write into the record kept of it. The values before, after and asked
 * for go through the same register conversion and name, so they can be compared directly.
 */
#include "window/setting_write_record.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include "module/register_map.h"
#include "module/value_text.h"

namespace tqm {

QJsonValue SettingValueJson(std::uint16_t reg, std::uint16_t raw) {
    return ValueJson(RegisterAt(reg), raw);
}

QString RecordLostText(const QString& why) {
    return QCoreApplication::translate("Records", "记录未能保存: %1").arg(why);
}

OperationRecord SettingWriteRecord(const SettingWrite& w, const RecordAuthor& author) {
    const QString name = QString::fromLatin1(RegisterAt(w.request.reg).name);
    OperationRecord r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.kind = OperationKind::SettingWrite;
    r.moduleId = w.moduleId;
    r.identity = QJsonObject{{QStringLiteral("station-address"), int(w.request.station)}};
    r.port = w.port;
    r.station = author.station;
    r.operatorName = author.operatorName;
    r.started = w.started;
    r.ended = w.ended;
    r.passed = w.outcome.ok();
    // A write that passed leaves the reason as the record starts it; the text comes from the
    // outcome itself.
    if (!r.passed)
        r.reason = w.outcome.Why();
    const QJsonValue asked = SettingValueJson(w.request.reg, w.request.value);
    if (w.before)
        r.settingsBefore = QJsonObject{{name, SettingValueJson(w.request.reg, *w.before)}};
    // The value after is the one asked for, not a value read back. A failed write leaves it unset,
    // and the asked value then stands in the measurements alone.
    if (r.passed)
        r.settingsAfter = QJsonObject{{name, asked}};
    r.measurements = QJsonArray{
        QJsonObject{{QStringLiteral("register"), name}, {QStringLiteral("written"), asked}}};
    return r;
}

}  // namespace tqm
