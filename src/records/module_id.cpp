#include "records/module_id.h"

namespace tqm {

namespace {

ModuleId FromDigits(const QString& digits, int base) {
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, base);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool AllDigits(const QString& text, int base) {
    for (const QChar c : text) {
        const bool dec = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const QChar l = c.toLower();
        const bool hex = l >= QLatin1Char('a') && l <= QLatin1Char('f');
        if (!(dec || (base == 16 && hex)))
            return false;
    }
    return true;
}

}  // namespace

QString ModuleIdText(const ModuleId& id) {
    return id ? QString::number(*id) : QString();
}

ModuleId ParseModuleId(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        return AllDigits(digits, 16) ? FromDigits(digits, 16) : std::nullopt;
    }
    if (t.endsWith(QLatin1Char('h'), Qt::CaseInsensitive)) {
        const QString digits = t.chopped(1);
        return AllDigits(digits, 16) ? FromDigits(digits, 16) : std::nullopt;
    }
    if (AllDigits(t, 10))
        return FromDigits(t, 10);
    // A letter makes it hex: "79C1" is how ids were written before they were numbers.
    return AllDigits(t, 16) ? FromDigits(t, 16) : std::nullopt;
}

bool ModuleIdFromJson(const QJsonValue& value, ModuleId& id) {
    id.reset();
    if (value.isUndefined() || value.isNull())
        return true;
    if (value.isDouble()) {
        const double v = value.toDouble();
        if (v < 0 || v > 0xFFFF || v != static_cast<double>(static_cast<int>(v)))
            return false;
        id = static_cast<std::uint16_t>(v);
        return true;
    }
    if (!value.isString())
        return false;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return true;
    // Older records wrote the id as hex digits, with or without padding.
    if (!AllDigits(text, 16))
        return false;
    id = FromDigits(text, 16);
    return id.has_value();
}

QJsonValue ModuleIdJson(const ModuleId& id) {
    return id ? QJsonValue(int(*id)) : QJsonValue(QJsonValue::Null);
}

}  // namespace tqm
