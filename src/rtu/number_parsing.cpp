/*
 * Turns text and bytes into numbers and numbers into hex digits, without keeping any state. Text
 * is trimmed of spaces and checked character by character before its value is accepted, so a
 * partly numeric text is refused as a whole. Bad input comes back as nullopt, not as an exception.
 * The text form of HexByte chains TextToNumber, RoundHalfEven and the low-byte step.
 */
#include "rtu/number_parsing.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <limits>

namespace tqm {

namespace {

// Only ASCII digits count; QChar::isDigit would also accept the digits of other scripts.
bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

}  // namespace

QString TrimSpaces(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    // Stopping at b makes a text of spaces only come out empty.
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

double RoundHalfEven(double x) {
    if (!std::isfinite(x))
        return x;
    const double f = std::floor(x);
    const double d = x - f;
    if (d < 0.5)
        return f;
    if (d > 0.5)
        return f + 1.0;
    // An exact half goes to the even neighbour: -2.5 has floor -3, which is odd, so the result is
    // -2.
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

std::optional<QString> HexByte(double x) {
    if (!std::isfinite(x))
        return std::nullopt;
    const double r = RoundHalfEven(x);
    // Checked after rounding and before the cast, because converting a double outside the
    // integer's range is undefined.
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    // Two's complement: the low byte of the 32-bit pattern.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
    // 300 is 0x12C and gives "2C"; -1 is 0xFFFFFFFF and gives "FF".
    const auto low = static_cast<unsigned>(bits & 0xFFu);
    return QStringLiteral("%1").arg(low, 2, 16, QLatin1Char('0')).toUpper();
}

std::optional<QString> HexByte(const QString& x) {
    const auto v = TextToNumber(x);
    if (!v)
        return std::nullopt;
    return HexByte(*v);
}

std::optional<double> TextToNumber(const QString& text) {
    const QString t = TrimSpaces(text);
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype intDigits = 0;
    while (i < n && IsDigit(t.at(i))) {
        ++i;
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    if (i < n && t.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && IsDigit(t.at(i))) {
            ++i;
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: ".5" passes this test, "." does not.
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && IsDigit(t.at(i))) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    // The text was checked above; read it in the C locale so "2.5" never depends on the desktop.
    const double v = QLocale::c().toDouble(t, &ok);
    // Catches what is well formed but too large for a double, such as "1e999".
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::vector<std::int32_t>> initArr_Long(const QString& sArr) {
    std::vector<std::int32_t> out;
    // A blank text is an empty list, not a failure, whereas an empty piece as in "300,,600" fails
    // below.
    if (TrimSpaces(sArr).isEmpty())
        return out;
    for (const QString& raw : sArr.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        const QString piece = TrimSpaces(raw);
        qsizetype i = 0;
        bool negative = false;
        if (i < piece.size() &&
            (piece.at(i) == QLatin1Char('+') || piece.at(i) == QLatin1Char('-'))) {
            negative = piece.at(i) == QLatin1Char('-');
            ++i;
        }
        if (i == piece.size())
            return std::nullopt;
        std::int64_t value = 0;
        for (; i < piece.size(); ++i) {
            if (!IsDigit(piece.at(i)))
                return std::nullopt;
            value = value * 10 + (piece.at(i).unicode() - u'0');
            // Stops long before 64 bits could overflow. The limit lets 2147483648 through because
            // it is valid with a minus sign; the range check below refuses it without one.
            if (value > std::int64_t{1} << 31)
                return std::nullopt;
        }
        if (negative)
            value = -value;
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        out.push_back(static_cast<std::int32_t>(value));
    }
    return out;
}

void byte_to_Integer(float& Nums, std::uint8_t hi, std::uint8_t lo) {
    // FF 38 gives 65336, which is above 32767 and becomes -200.
    int v = hi * 256 + lo;
    if (v > 32767)
        v -= 65536;
    Nums = static_cast<float>(v);
}

}  // namespace tqm
