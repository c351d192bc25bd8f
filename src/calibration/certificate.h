#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "calibration/calibration.h"

namespace tqm {

// One line of a calibration certificate. Its label is printed in Chinese and English, as the
// certificate is a document handed on, whatever language the window speaks; `key` names the
// CSV column. `value` is without unit (what the CSV holds), `unit` follows it on the page.
struct CertificateField {
    QString key;
    QString zh;
    QString en;
    QString value;
    QString unit;

    QString Shown() const;  // value and unit; "—" for no value
};

struct Certificate {
    bool passed = false;
    std::vector<CertificateField> fields;
    // The module's settings after calibration, by register name, as the user reads them.
    std::vector<CertificateField> settings;

    // The field with this key; nullptr when there is none.
    const CertificateField* Find(const QString& key) const;
};

// The certificate of a calibration that has ended: the reference and its instrument and
// uncertainty, as-found, as-left, their difference from the reference, the offset before and
// after, the date, operator and the next due date (`intervalDays` later; none for 0), and the
// module's identity and settings.
Certificate MakeCertificate(const CalibrationSettings& settings, const CalibrationResult& result,
                            const OperationRecord& record, int intervalDays);

// A figure as certificates print it: `decimals` places, empty when there is none.
QString CertificateNumber(std::optional<double> v, int decimals);

// The certificate as CSV (RFC 4180): one header line of the fields' keys, one line of their
// values, so the certificates of a line's modules append into one table.
QString CertificateCsv(const Certificate& c);
bool SaveCertificateCsv(const Certificate& c, const QString& path, QString& why);

// The certificate as a calibration record keeps it, among its measurements:
// {"what":"certificate","passed":…,"fields":[{key,zh,en,value,unit}…],"settings":[…]}.
QJsonObject CertificateJson(const Certificate& c);
// The certificate a record keeps; nullopt when it keeps none (another kind, an older version).
std::optional<Certificate> CertificateFromRecord(const OperationRecord& record);

}  // namespace tqm
