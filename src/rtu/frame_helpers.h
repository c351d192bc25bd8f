#pragma once

// Frames as bytes and as text: CRC-16/MODBUS, the hex text of a frame, a command text made a
// frame. Numbers read from text are in rtu/number_parsing.h.

#include <QString>
#include <cstdint>
#include <optional>

#include "rtu/bytes.h"

namespace tqm {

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

}  // namespace tqm
