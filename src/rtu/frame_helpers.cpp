#include "rtu/frame_helpers.h"

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <limits>

namespace tqm {

namespace {

// Only the space character counts as an outer blank of a command text, as the text boxes of the
// tool trim it; a tab inside a command text is a fault the user should see.
QString TrimSpaces(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// One piece of a command text: hexadecimal digits only (leading zeros allowed), 0 to FF.
std::optional<std::uint8_t> HexPieceToByte(const QString& piece) {
    if (piece.isEmpty())
        return std::nullopt;
    unsigned value = 0;
    for (QChar c : piece) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
        // Stop before a long run of digits can wrap around to a small value.
        if (value > 0xFF)
            return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

QStringList SplitExact(const QString& text, const QString& delimiter) {
    // An empty delimiter does not split: the whole text is the one piece.
    if (delimiter.isEmpty())
        return QStringList{text};
    return text.split(delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

}  // namespace

double RoundHalfEven(double x) {
    if (!std::isfinite(x))
        return x;
    const double f = std::floor(x);
    const double d = x - f;
    if (d < 0.5)
        return f;
    if (d > 0.5)
        return f + 1.0;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

void GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH) {
    std::size_t n = Nums < 0 ? 0 : static_cast<std::size_t>(Nums);
    if (n > Data.size())
        n = Data.size();
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 1u)
                crc = static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u);
            else
                crc = static_cast<std::uint16_t>(crc >> 1);
        }
    }
    crcL = static_cast<std::uint8_t>(crc & 0xFF);
    crcH = static_cast<std::uint8_t>(crc >> 8);
}

bool CheckCRC(const Bytes& Data, std::int16_t Nums) {
    if (Nums < 3)
        return false;
    const auto n = static_cast<std::size_t>(Nums);
    if (n > Data.size())
        return false;
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC(Data, static_cast<std::int16_t>(Nums - 2), lo, hi);
    return lo == Data[n - 2] && hi == Data[n - 1];
}

QString GetHEXString(const Bytes& bData) {
    static const char kDigits[] = "0123456789ABCDEF";
    QString out;
    if (bData.empty())
        return out;
    out.reserve(static_cast<qsizetype>(bData.size() * 3 - 1));
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        out += QLatin1Char(kDigits[bData[i] >> 4]);
        out += QLatin1Char(kDigits[bData[i] & 0x0F]);
    }
    return out;
}

std::optional<Bytes> GetByteArrForHexString(const QString& inHexString, const QString& Delimiter) {
    const QString text = TrimSpaces(inHexString);
    // A blank text holds no byte: it is no command text.
    if (text.isEmpty())
        return std::nullopt;
    Bytes out;
    for (const QString& piece : SplitExact(text, Delimiter)) {
        const auto b = HexPieceToByte(piece);
        if (!b)
            return std::nullopt;
        out.push_back(*b);
    }
    return out;
}

std::optional<Bytes> MakeFrame(const QString& commandText) {
    auto bytes = GetByteArrForHexString(commandText, QStringLiteral(" "));
    if (!bytes)
        return std::nullopt;
    // A frame longer than the CRC routine can count is no command text of this tool.
    if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        return std::nullopt;
    const auto n = static_cast<std::int16_t>(bytes->size());
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC(*bytes, n, lo, hi);
    bytes->push_back(lo);
    bytes->push_back(hi);
    return bytes;
}

std::optional<QString> HexByte(double x) {
    if (!std::isfinite(x))
        return std::nullopt;
    const double r = RoundHalfEven(x);
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    // Two's complement: the low byte of the 32-bit pattern.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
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
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::vector<std::int32_t>> initArr_Long(const QString& sArr) {
    std::vector<std::int32_t> out;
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
    int v = hi * 256 + lo;
    if (v > 32767)
        v -= 65536;
    Nums = static_cast<float>(v);
}

}  // namespace tqm
