#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "module/registers.h"

namespace tqm {

// The value box of a write read as a whole number the way the module's registers take it:
// rounded to the nearest integer, halves to even. nullopt when the text is not a number or the
// rounded value does not fit.
std::optional<std::int16_t> TextToWord(const QString& text);
// The offset box: a real number of degrees, sent in tenths (1.25 -> 12, -12.8 -> -128).
std::optional<std::int16_t> TextToTenfoldWord(const QString& text);
std::optional<std::int32_t> TextToLong(const QString& text);
// The target address box: a station 0 ... 255 (0 the broadcast), rounded as above. Anything
// outside is refused rather than cut to its low byte, which made 256 a broadcast to every
// module on the line.
std::optional<std::uint8_t> TextToStation(const QString& text);

// The station address box's number as the register value written: the low byte of v / 256
// high, the low byte of v % 256 low, both divisions truncated toward zero (300 -> 0x012C; a
// negative remainder gives its two's complement low byte).
std::uint16_t StationAddressWord(std::int32_t v);

// A register in tenths shown in units: single precision, at most seven significant digits, no
// trailing zeros (253 -> "25.3", 250 -> "25", -105 -> "-10.5").
QString TenthsText(float tenths);

// The temperature register's value for a failed sensor.
constexpr std::int16_t kSensorErrorTenths = kSensorErrorValue;

// Fill colour (0x00BBGGRR) of a switch indicator for the switch value read back: the value
// times 255, so 0 is black and 1 full red. Past 128 that product no longer stays within the red
// and green bytes of the classic scale; any such value still means "on" and shows full red.
std::uint32_t IndicatorColour(std::uint8_t value);

// Fill colours that name a colour of the desktop's scheme rather than a fixed one carry the top
// bit and the scheme's index, as window colours always have.
constexpr std::uint32_t kSystemColourFlag = 0x80000000u;
// The neutral fill a read gives an indicator until the reply paints it, so a missing reply is
// told apart from both "off" (black) and "on".
constexpr std::uint32_t kButtonFaceColour = kSystemColourFlag | 0x0F;
constexpr std::uint32_t kButtonTextColour = kSystemColourFlag | 0x12;

}  // namespace tqm
