/*
 * Computes the expected answers that the harnesses compare with the tool's: frames with their CRC,
 * hex text, and numbers read from boxes. A box text goes through BoxNumber and then RoundedWithin,
 * and both report a refusal as nullopt.
 */
#include "tests/fuzz/harness/oracle.h"

#include <QRegularExpression>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/reference_crc.h"

namespace tqm::fuzz {

std::uint16_t Crc16Modbus(const Bytes& bytes, std::size_t count) {
    return tqm::testing::ReferenceCrc(bytes, count);
}

bool CrcValid(const Bytes& frame) {
    // Leaves at least one byte before the CRC and keeps size() - 2 from wrapping below zero.
    if (frame.size() < 3)
        return false;
    const std::uint16_t crc = Crc16Modbus(frame, frame.size() - 2);
    // The CRC travels low byte first, unlike the register values.
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

Bytes WithCrc(Bytes bytes) {
    const std::uint16_t crc = Crc16Modbus(bytes, bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

QString Hex(const Bytes& bytes) {
    QStringList parts;
    for (std::uint8_t b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

std::optional<double> BoxNumber(const QString& text, bool& undecided) {
    undecided = false;
    // Narrower than strtod, which also takes "inf", "nan" and hex numbers. "5." and ".5" pass, "."
    // does not.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(
        QStringLiteral(" *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *")));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    const QByteArray ascii = text.trimmed().toLatin1();
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // be mistaken for a new one.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(ascii.constData(), &end);
    if (errno == ERANGE) {
        undecided = true;
        return std::nullopt;
    }
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> RoundedWithin(double v, std::int64_t min, std::int64_t max) {
    // nearbyint rounds halves to even in the default rounding mode.
    const double r = std::nearbyint(v);
    // The range is tested after rounding: with 0 ... 255, 255.4 fits while 255.5 becomes 256 and
    // is refused. Testing before the cast matters, as converting a double beyond int64 is
    // undefined.
    if (!std::isfinite(r) || r < static_cast<double>(min) || r > static_cast<double>(max))
        return std::nullopt;
    return static_cast<std::int64_t>(r);
}

QString TenthsShown(int tenths) {
    const int whole = std::abs(tenths) / 10;
    const int tenth = std::abs(tenths) % 10;
    // The sign is written apart because -5 / 10 is 0, which would lose the minus.
    QString s = tenths < 0 ? QStringLiteral("-") : QString();
    s += QString::number(whole);
    if (tenth != 0)
        s += QLatin1Char('.') + QString::number(tenth);
    return s;
}

std::string Str(const QString& s) {
    return s.toStdString();
}

std::string Str(const Bytes& b) {
    return Hex(b).toStdString();
}

}  // namespace tqm::fuzz
