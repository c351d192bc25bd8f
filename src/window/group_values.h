#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "module/registers.h"

namespace tqm {

// The target address box: a station 0 ... 255 (0 the broadcast), rounded as above. Anything
// outside is refused rather than cut to its low byte, which made 256 a broadcast to every
// module on the line.
std::optional<std::uint8_t> TextToStation(const QString& text);

// A register's value as a read button's box shows it: the module's own conversion ("25.3",
// "300"), the temperature's sensor error as "错误".
QString ShownValueText(std::uint16_t reg, std::uint16_t value);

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
