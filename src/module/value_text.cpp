#include "module/value_text.h"

#include <QStringList>
#include <cmath>

#include "module/registers.h"
#include "rtu/number_parsing.h"

namespace tqm {

namespace {

ParsedValue Refuse(const RegisterInfo& reg, const QString& why) {
    return {std::nullopt, QStringLiteral("%1: %2").arg(QLatin1String(reg.name), why)};
}

// Bounds are stored as register values, so tenths are scaled back for the message: -128 and 127
// read as -12.8 ... 12.7.
QString Range(const RegisterInfo& reg) {
    if (reg.conversion == Conversion::Tenths)
        return QStringLiteral("%1 ... %2").arg(reg.min / 10.0).arg(reg.max / 10.0);
    return QStringLiteral("%1 ... %2").arg(reg.min).arg(reg.max);
}

// Leaves out entries a write would be refused for, so the baud rate's list offers neither 43000
// nor 56000.
QString Entries(const RegisterInfo& reg) {
    QStringList list;
    for (std::size_t i = 0; i < reg.entries.size(); ++i) {
        if (reg.entries[i][0] != '\0' && reg.Accepts(static_cast<std::int32_t>(i)))
            list << QLatin1String(reg.entries[i]);
    }
    return list.join(QStringLiteral(", "));
}

}  // namespace

bool IsSensorError(const RegisterInfo& reg, std::uint16_t raw) {
    // The cast restores the sign: raw 0xF800 is -2048. The parameter reg does not get in the way
    // of reg::kTemperature, as a name before :: is looked up without regard to variables.
    return reg.address == reg::kTemperature && static_cast<std::int16_t>(raw) == kSensorErrorValue;
}

ParsedValue ParseValue(const RegisterInfo& reg, const QString& text) {
    if (reg.readOnly)
        return Refuse(reg, QStringLiteral("read only"));
    if (!reg.IsValue())
        return Refuse(reg, QStringLiteral("not a value (use its own command)"));
    if (reg.conversion == Conversion::List) {
        const QString t = text.trimmed();
        for (std::size_t i = 0; i < reg.entries.size(); ++i) {
            // Blank entries are skipped, otherwise empty text would match baud position 0.
            if (reg.entries[i][0] == '\0' ||
                t.compare(QLatin1String(reg.entries[i]), Qt::CaseInsensitive) != 0)
                continue;
            if (!reg.Accepts(static_cast<std::int32_t>(i)))
                return Refuse(reg, QStringLiteral("%1 is not supported by the module (one of: %2)")
                                       .arg(t, Entries(reg)));
            // The value is the entry's position, not its number: "9600" gives 5.
            return {static_cast<std::uint16_t>(i), QString()};
        }
        return Refuse(reg,
                      QStringLiteral("'%1' is not one of: %2").arg(text.left(40), Entries(reg)));
    }
    const std::optional<double> number = TextToNumber(text);
    if (!number || !std::isfinite(*number))
        return Refuse(reg, QStringLiteral("'%1' is not a number").arg(text.left(40)));
    const double scaled = reg.conversion == Conversion::Tenths ? *number * 10.0 : *number;
    // Beyond any register's range already; keeps the conversion below defined.
    if (std::fabs(scaled) > 1e9)
        return Refuse(reg, QStringLiteral("%1 is outside %2").arg(text.trimmed(), Range(reg)));
    const auto v = static_cast<std::int32_t>(RoundHalfEven(scaled));
    // Bounds apply after rounding: an offset of 12.74 becomes 127 and passes, 12.76 becomes 128
    // and is refused.
    if (!reg.Accepts(v))
        return Refuse(reg, QStringLiteral("%1 is outside %2").arg(text.trimmed(), Range(reg)));
    // Negative values wrap to two's complement, so -15 is written as 0xFFF1.
    return {static_cast<std::uint16_t>(v), QString()};
}

QString FormatValue(const RegisterInfo& reg, std::uint16_t raw) {
    switch (reg.conversion) {
        case Conversion::Tenths: {
            if (IsSensorError(reg, raw))
                return QStringLiteral("sensor error");
            const int v = static_cast<std::int16_t>(raw);
            // Digits come from the magnitude and the sign is added apart; -5 has a whole part of
            // 0, which alone would lose the minus of "-0.5".
            const int whole = std::abs(v) / 10;
            const int tenth = std::abs(v) % 10;
            QString s = v < 0 ? QStringLiteral("-") : QString();
            s += QString::number(whole);
            if (tenth != 0)
                s += QLatin1Char('.') + QString::number(tenth);
            return s;
        }
        case Conversion::List:
            // Raw values come from the module and may lie past the list, so the bound is tested
            // before indexing.
            if (raw < reg.entries.size() && reg.entries[raw][0] != '\0')
                return QLatin1String(reg.entries[raw]);
            return QStringLiteral("unknown (%1)").arg(raw);
        case Conversion::Whole:
        case Conversion::Code:
            break;
    }
    return QString::number(raw);
}

QString FormatValueWithUnit(const RegisterInfo& reg, std::uint16_t raw) {
    QString text = FormatValue(reg, raw);
    // Relies on the wording FormatValue uses for unlisted positions; if that text changes, this
    // test must change with it, or baud position 12 would read "unknown (12) baud".
    const bool plain = !IsSensorError(reg, raw) && !text.startsWith(QLatin1String("unknown"));
    if (reg.unit[0] == '\0' || !plain)
        return text;
    // The degree sign in "°C" is more than one byte in UTF-8, so a Latin-1 conversion would garble
    // it.
    return text + QLatin1Char(' ') + QString::fromUtf8(reg.unit);
}

QJsonValue ValueJson(const RegisterInfo& reg, std::uint16_t raw) {
    // A list's entry that is a number ("9600" of the baud list, "2" stop bits) is one too.
    const QString text = FormatValue(reg, raw);
    bool number = false;
    const double v = text.toDouble(&number);
    return number ? QJsonValue(v) : QJsonValue(text);
}

}  // namespace tqm
