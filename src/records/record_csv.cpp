#include "records/record_csv.h"

#include <QJsonDocument>

#include "records/iso_time.h"
#include "records/record_json.h"

namespace tqm {

namespace {

// A spreadsheet runs a cell that starts with = + - @ as a formula (=HYPERLINK(…) in an
// operator's name): such a cell gets a leading ' and is text. Control bytes other than the line
// breaks quoting keeps are written as \xNN, so that none reaches a terminal or a parser raw.
QString Neutralised(const QString& field) {
    QString out;
    out.reserve(field.size() + 1);
    if (!field.isEmpty() && QStringLiteral("=+-@").contains(field.front()))
        out += QLatin1Char('\'');
    for (const QChar c : field) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (c.unicode() == 0x7F)
            out += QStringLiteral("\\x7f");
        else
            out += c;
    }
    return out;
}

QString Quoted(const QString& raw) {
    QString field = Neutralised(raw);
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')))
        return field;
    QString doubled = field;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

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
    QStringList quoted;
    for (const QString& f : fields)
        quoted << Quoted(f);
    return quoted.join(QLatin1Char(','));
}

}  // namespace tqm
