/*
 * Extends the plain certificate of one module into the one a laboratory issues. Fields already
 * there are first overwritten in place, then the laboratory's details, the uncertainty budget, the
 * list of set-points and the closing statements are appended. The order of the appends is the
 * order of the fields on the certificate. The module's result and the later points must each carry
 * a calibration, since they are dereferenced without a check.
 */
#include "calibration/laboratory_certificate.h"

#include <algorithm>

namespace tqm {

namespace {

const QString kDegrees = QStringLiteral("°C");

// The pointer leads into c.fields and is invalid once a push_back moves the vector, so the changes
// made through it come before the first append.
CertificateField* Field(Certificate& c, const char* key) {
    for (CertificateField& f : c.fields) {
        if (f.key == QLatin1String(key))
            return &f;
    }
    return nullptr;
}

// "1.7321" for √3: the divisor as the budget prints it.
QString Divisor(double d) {
    return QString::number(d, 'f', 4);
}

}  // namespace

Certificate MakeLaboratoryCertificate(const BathModuleResult& m, const Laboratory& lab,
                                      const RunConditions& run,
                                      const std::vector<BathModuleResult>& laterPoints) {
    const Calibration& cal = *m.calibration;
    const CalibrationResult& r = cal.result();
    Certificate c = MakeCertificate(cal.settings(), r, cal.record(), 0);
    // The due date needs both a first point that passed and a date given for the run; otherwise
    // whatever stood here is blanked.
    if (CertificateField* due = Field(c, "next-due"))
        due->value = r.end.passed() && run.nextDue ? run.nextDue->toString(Qt::ISODate) : QString();
    // The worst verdict of every point: the enum runs from best to worst.
    CalibrationVerdict verdict = m.verdict;
    // Pass, ConditionalPass and Pass over three points give ConditionalPass. Reordering the enum
    // would break this comparison.
    for (const BathModuleResult& p : laterPoints)
        verdict = std::max(verdict, p.verdict);
    if (CertificateField* result = Field(c, "result"))
        result->value = VerdictText(verdict);
    // A conditional pass still counts as passed; the result's text carries the reservation.
    c.passed = verdict != CalibrationVerdict::Fail;
    // Named as the reference's, to keep it apart from the expanded uncertainty of the result added
    // further down.
    if (CertificateField* u = Field(c, "uncertainty"))
        u->en = QStringLiteral("Reference's uncertainty U");

    const auto add = [&c](const char* key, const char* zh, const char* en, const QString& value,
                          const QString& unit = QString()) {
        c.fields.push_back(
            {QLatin1String(key), QString::fromUtf8(zh), QLatin1String(en), value, unit});
    };
    // Who, where, for whom, how.
    add("laboratory", "实验室", "Laboratory", lab.name);
    add("laboratory-address", "实验室地址", "Laboratory address", lab.address);
    // Without a place of its own, the calibration is taken to have been at the laboratory's
    // address.
    add("place", "校准地点", "Place of calibration", lab.place.isEmpty() ? lab.address : lab.place);
    add("customer", "客户", "Customer", lab.customer);
    add("method", "校准方法", "Method", lab.method);
    add("ambient", "环境温度", "Ambient temperature", CertificateNumber(run.ambientC, 1), kDegrees);
    add("humidity", "相对湿度", "Relative humidity", CertificateNumber(run.humidityPercent, 0),
        QStringLiteral("%RH"));
    add("reference-certificate", "参考仪器证书", "Reference's certificate",
        run.referenceCertificate);
    add("reference-due", "参考仪器有效期", "Reference's certificate due",
        run.referenceDue ? run.referenceDue->toString(Qt::ISODate) : QString());
    add("reference-k", "参考仪器包含因子", "Reference's coverage factor",
        QString::number(run.uncertainty.referenceK, 'g', 3));
    // The budget of the as-left result.
    if (m.uncertainty) {
        // The label shows how the number came about: a resolution of 0.1 becomes "u: Module
        // resolution, rectangular 0.1000 / 3.4641" with the value 0.0289, under the key
        // "u-resolution".
        for (const UncertaintyComponent& u : m.uncertainty->components) {
            const QString key = QStringLiteral("u-") + u.key;
            const QString en = QStringLiteral("u: %1, %2 %3 / %4")
                                   .arg(u.name, u.distribution, QString::number(u.value, 'f', 4),
                                        Divisor(u.divisor));
            c.fields.push_back({key, QStringLiteral("标准不确定度分量"), en,
                                QString::number(u.standard, 'f', 4), kDegrees});
        }
        add("combined-uncertainty", "合成标准不确定度", "Combined standard uncertainty",
            QString::number(m.uncertainty->combined, 'f', 4), kDegrees);
        add("coverage-factor", "包含因子", "Coverage factor k",
            QString::number(m.uncertainty->k, 'g', 3));
        add("expanded-uncertainty", "扩展不确定度", "Expanded uncertainty U (k = 2)",
            QString::number(m.uncertainty->expanded, 'f', 3), kDegrees);
    } else {
        // The field stays on the certificate with an empty value, so a missing uncertainty is
        // visible.
        add("expanded-uncertainty", "扩展不确定度", "Expanded uncertainty U (k = 2)", QString(),
            kDegrees);
    }
    // Every set-point: the first where the offset was adjusted, then those only checked.
    std::vector<const BathModuleResult*> points{&m};
    for (const BathModuleResult& p : laterPoints)
        points.push_back(&p);
    // With a single point the certificate's own fields already give its figures, so no list is
    // added.
    if (points.size() > 1) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const BathModuleResult& p = *points[i];
            const CalibrationResult& pr = p.calibration->result();
            const double ref = p.calibration->settings().referenceC;
            std::optional<double> foundError;
            std::optional<double> leftError;
            // Error is reading minus reference: 99.62 found at 100 gives -0.38. A reading that was
            // never taken leaves the optional empty.
            if (pr.asFoundC)
                foundError = *pr.asFoundC - ref;
            if (pr.asLeftC)
                leftError = *pr.asLeftC - ref;
            const QString n = QString::number(i + 1);
            // Puts the point's number, counted from 1, into key and labels, so that the keys stay
            // distinct: "point-2-verdict" belongs to the second set-point.
            const auto point = [&](const char* key, const char* zh, const char* en,
                                   const QString& value, const QString& unit = QString()) {
                c.fields.push_back({QStringLiteral("point-%1-%2").arg(n, QLatin1String(key)),
                                    QStringLiteral("校准点 %1 %2").arg(n, QString::fromUtf8(zh)),
                                    QStringLiteral("Point %1: %2").arg(n, QLatin1String(en)), value,
                                    unit});
            };
            point("reference", "参考值", i == 0 ? "reference (adjusted here)" : "reference",
                  QString::number(ref, 'f', 2), kDegrees);
            point("as-found-error", "校准前误差", "error as found",
                  CertificateNumber(foundError, 2), kDegrees);
            point("as-left-error", "校准后误差", "error as left", CertificateNumber(leftError, 2),
                  kDegrees);
            point("expanded-uncertainty", "扩展不确定度", "U (k = 2)",
                  p.uncertainty ? QString::number(p.uncertainty->expanded, 'f', 3) : QString(),
                  kDegrees);
            // The reason follows the verdict only where that point's calibration did not pass.
            point("verdict", "结论", "verdict",
                  VerdictText(p.verdict) +
                      (pr.end.passed() ? QString() : QStringLiteral(": ") + pr.end.why));
        }
    }
    add("decision-rule", "判定规则", "Decision rule", DecisionRuleText());
    add("authoriser", "批准人", "Authorised by", lab.authoriser);
    add("statement", "声明", "Statement",
        QStringLiteral("The results relate only to the item calibrated."));
    return c;
}

}  // namespace tqm
