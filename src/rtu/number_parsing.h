#pragma once

// Numbers as the tool reads them from text and bytes: a text box's value, a list of whole
// numbers, a byte's hex digits, a signed 16-bit value, rounding half to even. No I/O.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tqm {

// Only the space character counts as an outer blank of a text box's value or a command text, as
// the text boxes of the tool trim it; a tab inside is a fault the user should see.
QString TrimSpaces(const QString& s);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
double RoundHalfEven(double x);

// The low byte of x (rounded half to even, negatives in two's complement) as two upper-case
// hex digits. nullopt when x is not finite or does not fit a 32-bit integer once rounded.
std::optional<QString> HexByte(double x);
// The text of a text box read as a number first; nullopt when it is not a number.
std::optional<QString> HexByte(const QString& x);

// Reads text the way a text box's value is read as a number: outer spaces trimmed, decimal,
// optional sign, fraction and exponent. nullopt for anything else (empty text included).
std::optional<double> TextToNumber(const QString& text);

// "300,600" -> {300, 600}; nullopt when a piece is not a whole decimal 32-bit number.
std::optional<std::vector<std::int32_t>> initArr_Long(const QString& sArr);

// Signed 16-bit value of hi, lo (high byte first) into Nums.
void byte_to_Integer(float& Nums, std::uint8_t hi, std::uint8_t lo);

}  // namespace tqm
