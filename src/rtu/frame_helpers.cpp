#include "rtu/frame_helpers.h"

#include <QStringList>
#include <limits>

#include "rtu/number_parsing.h"

namespace tqm {

namespace {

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

}  // namespace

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

}  // namespace tqm
