/*
 * Gives one text to several parsers and compares each result with one worked out here.
 * CommandBytes supplies the expected bytes for both GetByteArrForHexString and MakeFrame, while
 * the oracle's BoxNumber and RoundedWithin supply the number for HexByte. The checks do not stop
 * each other, so one text can yield several findings.
 */
#include "tests/fuzz/harness/hex_text_harness.h"

#include <QRegularExpression>

#include "rtu/frame_helpers.h"
#include "rtu/number_parsing.h"
#include "tests/fuzz/harness/oracle.h"

namespace tqm::fuzz {

namespace {

// The bytes of a command text, read apart from the product: outer spaces trimmed, split at
// every single space, each piece hexadecimal digits worth at most FF.
std::optional<Bytes> CommandBytes(const QString& text) {
    // Only the space character is trimmed. A tab or newline stays in its piece and makes the
    // pattern fail.
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    if (b == e)
        return std::nullopt;
    // Leading zeros are free, so 000A is 0A, while 1FF has three significant digits and fails. Two
    // spaces in a row leave an empty piece, which refuses the whole text.
    static const QRegularExpression piece(
        QRegularExpression::anchoredPattern(QStringLiteral("0*[0-9A-Fa-f]{1,2}")));
    Bytes out;
    for (const QString& p : text.mid(b, e - b).split(QLatin1Char(' '))) {
        if (!piece.match(p).hasMatch())
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(p.toUInt(nullptr, 16)));
    }
    return out;
}

}  // namespace

std::string RunHexText(const std::uint8_t* data, std::size_t size) {
    Findings bad;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::optional<Bytes> wanted = CommandBytes(text);
    const std::optional<Bytes> bytes = GetByteArrForHexString(text, QStringLiteral(" "));
    if (bytes != wanted)
        bad.add("GetByteArrForHexString gave " + (bytes ? Str(*bytes) : std::string("nothing")) +
                " instead of " + (wanted ? Str(*wanted) : std::string("nothing")));
    if (bytes && !bytes->empty()) {
        if (GetHEXString(*bytes) != Hex(*bytes))
            bad.add("GetHEXString gave " + Str(GetHEXString(*bytes)));
        if (GetByteArrForHexString(GetHEXString(*bytes), QStringLiteral(" ")) != bytes)
            bad.add("hex text does not read back");
    }

    const std::optional<Bytes> frame = MakeFrame(text);
    // Above 32767 bytes MakeFrame must give nothing, although GetByteArrForHexString must still
    // return the bytes.
    const std::optional<Bytes> wantedFrame =
        wanted && wanted->size() <= 32767 ? std::optional<Bytes>(WithCrc(*wanted)) : std::nullopt;
    if (frame != wantedFrame)
        bad.add("MakeFrame gave " + (frame ? Str(*frame) : std::string("nothing")));

    bool undecided = false;
    const std::optional<double> number = BoxNumber(text, undecided);
    const std::optional<QString> hex = HexByte(text);
    if (!undecided) {
        const auto rounded = number ? RoundedWithin(*number, INT32_MIN, INT32_MAX) : std::nullopt;
        // Passing through 32 unsigned bits gives negative numbers their two's complement low byte:
        // -1 gives FF, 256 gives 00.
        const std::optional<QString> wantedHex =
            rounded ? std::optional<QString>(
                          Hex(Bytes{static_cast<std::uint8_t>(std::uint32_t(*rounded) & 0xFF)}))
                    : std::nullopt;
        if (hex != wantedHex)
            bad.add("HexByte gave " + (hex ? Str(*hex) : std::string("nothing")) + " instead of " +
                    (wantedHex ? Str(*wantedHex) : std::string("nothing")));
    }

    // A baud list: comma-separated whole decimal numbers that fit 32 bits; a blank text is
    // an empty list.
    const auto list = initArr_Long(text);
    static const QRegularExpression whole(
        QRegularExpression::anchoredPattern(QStringLiteral(" *[+-]?[0-9]+ *")));
    static const QRegularExpression blank(
        QRegularExpression::anchoredPattern(QStringLiteral(" *")));
    // Starts as the empty list, the answer for a blank text, and turns into nullopt at the first
    // bad piece.
    std::optional<std::vector<std::int32_t>> wantedList = std::vector<std::int32_t>{};
    if (!blank.match(text).hasMatch()) {
        for (const QString& p : text.split(QLatin1Char(','))) {
            bool ok = false;
            const qint64 v = p.trimmed().toLongLong(&ok, 10);
            // The pattern sees the untrimmed piece, because trimmed() would also drop tabs. It
            // refuses the empty piece in "9600,,19200" as well. Reading 64 bits lets 2147483648 be
            // read and then refused by the range, and ok is false for anything longer still.
            if (!whole.match(p).hasMatch() || !ok || v < INT32_MIN || v > INT32_MAX) {
                wantedList.reset();
                break;
            }
            wantedList->push_back(static_cast<std::int32_t>(v));
        }
    }
    if (list != wantedList)
        bad.add("initArr_Long disagrees");
    return bad.text();
}

}  // namespace tqm::fuzz
