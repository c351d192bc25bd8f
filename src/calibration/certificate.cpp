/*
 * Turns the outcome of a calibration into a list of labelled text fields and carries that list to
 * CSV and JSON and back. MakeCertificate does all the arithmetic and number formatting once;
 * everything after it handles finished strings, so the page, the CSV and the record show the same
 * figures. An absent figure travels as an empty value and becomes a dash only in Shown.
 * CertificateFromRecord rebuilds the stored fields without recalculating them, so the JSON written
 * by CertificateJson has to stay readable by it.
 */
#include "calibration/certificate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

#include "module/register_map.h"
#include "module/registers.h"
#include "module/value_text.h"
#include "records/csv_writer.h"

namespace tqm {

namespace {

const QString kDegrees = QStringLiteral("°C");

// Writes the plus sign out, since QString::number only gives a minus: 0.3 with one decimal becomes
// "+0.3", and zero also gets a plus. No value gives an empty string, not a zero.
QString Signed(std::optional<double> v, int decimals) {
    if (!v)
        return QString();
    const QString s = QString::number(*v, 'f', decimals);
    return *v >= 0 ? QStringLiteral("+") + s : s;
}

}  // namespace

// The unit is left out along with a missing value, so an unmeasured temperature shows as a bare
// dash.
QString CertificateField::Shown() const {
    if (value.isEmpty())
        return QStringLiteral("—");
    return unit.isEmpty() ? value : value + QLatin1Char(' ') + unit;
}

// Searches `fields` before `settings`, so a certificate field wins over a register of the same
// name. The pointer refers into this certificate's vectors and is valid only while they live
// unchanged.
const CertificateField* Certificate::Find(const QString& key) const {
    for (const auto* list : {&fields, &settings}) {
        for (const CertificateField& f : *list) {
            if (f.key == key)
                return &f;
        }
    }
    return nullptr;
}

Certificate MakeCertificate(const CalibrationSettings& s, const CalibrationResult& r,
                            const OperationRecord& record, int intervalDays) {
    Certificate c;
    c.passed = r.end.passed();
    const QDate date = r.ended.date();
    std::optional<double> difference;
    std::optional<double> errorFound;
    // Errors are measured minus reference, so a module that reads high is positive: 25.34 against
    // 25.00 gives "+0.34". They stay empty when the calibration ended before the reading was
    // settled.
    if (r.asLeftC)
        difference = *r.asLeftC - s.referenceC;
    if (r.asFoundC)
        errorFound = *r.asFoundC - s.referenceC;
    std::optional<double> offsetBefore;
    std::optional<double> offsetAfter;
    // Offsets are held in tenths of a degree; 10.0 keeps the division from dropping the fraction.
    if (r.offsetBefore)
        offsetBefore = *r.offsetBefore / 10.0;
    // The best evidence comes first: the offset read back, then the one written if no read-back
    // exists, then the one found at the start if nothing was written. The cast restores the sign
    // of the raw register: 65531 becomes -5, shown as "-0.5". The second case dereferences
    // `offsetNeeded`, so `offsetWritten` must only be set once that is known.
    if (r.after.count(reg::kOffset) != 0U)
        offsetAfter = static_cast<std::int16_t>(r.after.at(reg::kOffset)) / 10.0;
    else if (r.offsetWritten)
        offsetAfter = *r.offsetNeeded / 10.0;
    else
        offsetAfter = offsetBefore;
    // Each entry is filled by position: key, Chinese label, English label, value, unit. The order
    // here is also the order of the CSV columns, and the keys are what Find looks up. The next due
    // date is given only for a pass with a positive interval; a failed calibration leaves it
    // empty.
    c.fields = {
        {QStringLiteral("certificate"),
         QStringLiteral("证书编号"),
         QStringLiteral("Certificate number"),
         record.id,
         {}},
        {QStringLiteral("result"),
         QStringLiteral("结论"),
         QStringLiteral("Result"),
         r.end.passed() ? QStringLiteral("PASS") : QStringLiteral("FAIL"),
         {}},
        {QStringLiteral("reason"), QStringLiteral("原因"), QStringLiteral("Reason"), r.end.why, {}},
        {QStringLiteral("reference"), QStringLiteral("参考值"), QStringLiteral("Reference value"),
         CertificateNumber(s.referenceC, 2), kDegrees},
        {QStringLiteral("instrument"),
         QStringLiteral("参考仪器"),
         QStringLiteral("Reference instrument"),
         s.instrumentId,
         {}},
        {QStringLiteral("uncertainty"), QStringLiteral("不确定度"), QStringLiteral("Uncertainty"),
         CertificateNumber(s.uncertaintyC, 2), kDegrees},
        {QStringLiteral("tolerance"), QStringLiteral("允差"), QStringLiteral("Tolerance"),
         CertificateNumber(s.toleranceC, 2), kDegrees},
        {QStringLiteral("as-found"), QStringLiteral("校准前读数"), QStringLiteral("As found"),
         CertificateNumber(r.asFoundC, 2), kDegrees},
        {QStringLiteral("as-found-error"), QStringLiteral("校准前误差"),
         QStringLiteral("Error as found"), Signed(errorFound, 2), kDegrees},
        {QStringLiteral("as-left"), QStringLiteral("校准后读数"), QStringLiteral("As left"),
         CertificateNumber(r.asLeftC, 2), kDegrees},
        {QStringLiteral("difference"), QStringLiteral("校准后误差"),
         QStringLiteral("Difference (as left - reference)"), Signed(difference, 2), kDegrees},
        {QStringLiteral("offset-before"), QStringLiteral("原偏移值"),
         QStringLiteral("Offset before"), Signed(offsetBefore, 1), kDegrees},
        {QStringLiteral("offset-after"), QStringLiteral("新偏移值"), QStringLiteral("Offset after"),
         Signed(offsetAfter, 1), kDegrees},
        {QStringLiteral("date"),
         QStringLiteral("校准日期"),
         QStringLiteral("Date"),
         date.toString(Qt::ISODate),
         {}},
        {QStringLiteral("next-due"),
         QStringLiteral("下次校准日期"),
         QStringLiteral("Next due"),
         r.end.passed() && intervalDays > 0 ? date.addDays(intervalDays).toString(Qt::ISODate)
                                            : QString(),
         {}},
        {QStringLiteral("operator"),
         QStringLiteral("操作员"),
         QStringLiteral("Operator"),
         s.operatorName,
         {}},
        {QStringLiteral("station"),
         QStringLiteral("工位"),
         QStringLiteral("Station"),
         s.stationName,
         {}},
        {QStringLiteral("port"), QStringLiteral("端口"), QStringLiteral("Port"), s.port, {}},
        {QStringLiteral("module-id"),
         QStringLiteral("模块 ID"),
         QStringLiteral("Module ID"),
         ModuleIdText(record.moduleId),
         {}},
    };
    // The module's settings as it was left: read back, or what was read first.
    const ModuleSnapshot left = SettingsLeft(r);
    // Walking the register map fixes the order of the settings and gives each its name; registers
    // absent from the snapshot are left out.
    for (const RegisterInfo& info : RegisterMap()) {
        const auto it = left.find(info.address);
        if (it == left.end() || info.address == reg::kRandomId)
            continue;
        const QString name = QLatin1String(info.name);
        const QString shown = FormatValueWithUnit(info, it->second);
        // The unit is already part of `shown`, so the unit field stays empty; filling it would
        // print the unit twice and make the CSV treat the text as a number.
        c.settings.push_back({name, name, name, shown, {}});
    }
    return c;
}

// QString::number ignores the system locale, so the decimal separator is a point everywhere and 25
// with two decimals is "25.00".
QString CertificateNumber(std::optional<double> v, int decimals) {
    return v ? QString::number(*v, 'f', decimals) : QString();
}

// Builds both lines in one pass, so each value stays under its own key. A unit moves into the
// heading, as in "reference (°C)", leaving the cell a plain number. Empty values still take a
// cell, which keeps the later columns aligned.
QString CertificateCsv(const Certificate& c) {
    QStringList keys;
    QStringList values;
    for (const auto* list : {&c.fields, &c.settings}) {
        for (const CertificateField& f : *list) {
            keys << CsvField(f.unit.isEmpty()
                                 ? f.key
                                 : f.key + QStringLiteral(" (") + f.unit + QLatin1Char(')'));
            // A field with a unit is a measurement: its sign stays, as a number.
            values << CsvField(f.value, f.unit.isEmpty() ? CsvCell::Text : CsvCell::Number);
        }
    }
    return keys.join(QLatin1Char(',')) + QStringLiteral("\r\n") + values.join(QLatin1Char(',')) +
           QStringLiteral("\r\n");
}

// Sets `why` only when it returns false.
bool SaveCertificateCsv(const Certificate& c, const QString& path, QString& why) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
        return false;
    }
    // The result of the write is not needed here: QSaveFile remembers a write error and makes
    // commit fail. Until commit succeeds the data is in a temporary file, so a failure leaves an
    // existing file at `path` as it was.
    file.write(CertificateCsv(c).toUtf8());
    if (!file.commit()) {
        why = file.errorString();
        return false;
    }
    return true;
}

namespace {

// Stores both labels with each value, so a record can be shown later with the wording it was made
// with. The array keeps the order of the fields.
QJsonArray FieldsJson(const std::vector<CertificateField>& fields) {
    QJsonArray a;
    for (const CertificateField& f : fields)
        a.append(QJsonObject{{QStringLiteral("key"), f.key},
                             {QStringLiteral("zh"), f.zh},
                             {QStringLiteral("en"), f.en},
                             {QStringLiteral("value"), f.value},
                             {QStringLiteral("unit"), f.unit}});
    return a;
}

// Reads the names that FieldsJson writes; the two must change together. A missing or non-text
// member becomes an empty string, and an element that is not an object becomes a field with all
// parts empty.
std::vector<CertificateField> FieldsFromJson(const QJsonArray& a) {
    std::vector<CertificateField> fields;
    for (const auto& v : a) {
        const QJsonObject o = v.toObject();
        fields.push_back(
            {o.value(QLatin1String("key")).toString(), o.value(QLatin1String("zh")).toString(),
             o.value(QLatin1String("en")).toString(), o.value(QLatin1String("value")).toString(),
             o.value(QLatin1String("unit")).toString()});
    }
    return fields;
}

}  // namespace

// The "what" member marks this object among a record's other measurements; CertificateFromRecord
// finds it by that value.
QJsonObject CertificateJson(const Certificate& c) {
    return QJsonObject{{QStringLiteral("what"), QStringLiteral("certificate")},
                       {QStringLiteral("passed"), c.passed},
                       {QStringLiteral("fields"), FieldsJson(c.fields)},
                       {QStringLiteral("settings"), FieldsJson(c.settings)}};
}

std::optional<Certificate> CertificateFromRecord(const OperationRecord& record) {
    if (record.kind != OperationKind::Calibration)
        return std::nullopt;
    for (const auto& v : record.measurements) {
        const QJsonObject o = v.toObject();
        // Entries of another sort are passed over, and so is one marked as a certificate without a
        // `fields` array. The first match is returned; missing `settings` give an empty list, and
        // a missing `passed` reads as not passed.
        if (o.value(QLatin1String("what")).toString() != QLatin1String("certificate") ||
            !o.value(QLatin1String("fields")).isArray())
            continue;
        Certificate c;
        c.passed = o.value(QLatin1String("passed")).toBool();
        c.fields = FieldsFromJson(o.value(QLatin1String("fields")).toArray());
        c.settings = FieldsFromJson(o.value(QLatin1String("settings")).toArray());
        return c;
    }
    return std::nullopt;
}

}  // namespace tqm
