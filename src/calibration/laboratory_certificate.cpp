#include "calibration/laboratory_certificate.h"

namespace tqm {

namespace {

const QString kDegrees = QStringLiteral("°C");

QString Number(std::optional<double> v, int decimals) {
    return v ? QString::number(*v, 'f', decimals) : QString();
}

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
                                      const RunConditions& run) {
    const Calibration& cal = *m.calibration;
    const CalibrationResult& r = cal.result();
    Certificate c = MakeCertificate(cal.settings(), r, cal.record(), 0);
    if (CertificateField* due = Field(c, "next-due"))
        due->value = r.passed && run.nextDue ? run.nextDue->toString(Qt::ISODate) : QString();
    if (CertificateField* result = Field(c, "result"))
        result->value = VerdictText(m.verdict);
    c.passed = m.verdict != CalibrationVerdict::Fail;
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
    add("place", "校准地点", "Place of calibration", lab.place.isEmpty() ? lab.address : lab.place);
    add("customer", "客户", "Customer", lab.customer);
    add("method", "校准方法", "Method", lab.method);
    add("ambient", "环境温度", "Ambient temperature", Number(run.ambientC, 1), kDegrees);
    add("humidity", "相对湿度", "Relative humidity", Number(run.humidityPercent, 0),
        QStringLiteral("%RH"));
    add("reference-certificate", "参考仪器证书", "Reference's certificate",
        run.referenceCertificate);
    add("reference-due", "参考仪器有效期", "Reference's certificate due",
        run.referenceDue ? run.referenceDue->toString(Qt::ISODate) : QString());
    add("reference-k", "参考仪器包含因子", "Reference's coverage factor",
        QString::number(run.uncertainty.referenceK, 'g', 3));
    // The budget of the as-left result.
    if (m.uncertainty) {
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
        add("expanded-uncertainty", "扩展不确定度", "Expanded uncertainty U (k = 2)", QString(),
            kDegrees);
    }
    add("decision-rule", "判定规则", "Decision rule", DecisionRuleText());
    add("authoriser", "批准人", "Authorised by", lab.authoriser);
    add("statement", "声明", "Statement",
        QStringLiteral("The results relate only to the item calibrated."));
    return c;
}

}  // namespace tqm
