#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtu/bytes.h"

namespace tqm {

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
double RoundHalfEven(double x);

// CRC-16/MODBUS over Data[0 .. Nums-1]. Nums beyond the array is clamped to its length, a
// negative Nums counts as 0 (the CRC of no bytes, FF FF).
void GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH);

// True when the last two of the first Nums bytes are the CRC of the bytes before them.
// Nums < 3 is false without looking at the bytes; Nums beyond the array is false.
bool CheckCRC(const Bytes& Data, std::int16_t Nums);

// "01 03 0A": two upper-case digits a byte, one space between bytes. Empty array: empty text.
QString GetHEXString(const Bytes& bData);

// Trims outer spaces, splits at every Delimiter and reads each piece as a hex byte.
// A piece that is empty, not hexadecimal or above FF gives std::nullopt: the caller decides
// what the user sees, nothing is thrown.
std::optional<Bytes> GetByteArrForHexString(const QString& inHexString, const QString& Delimiter);

// The bytes of a command text followed by their CRC, low byte first; nullopt when the text
// is not a valid command text.
std::optional<Bytes> MakeFrame(const QString& commandText);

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
