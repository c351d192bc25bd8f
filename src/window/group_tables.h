#pragma once

#include <cstdint>
#include <vector>

#include "module/request.h"

namespace tqm {

// What a button does to its control before it sends.
enum class Prepare {
    Nothing,
    BlankText,       // text becomes " " so a missing reply is seen as a blank box
    SelectNothing,   // the list or combo loses its selection
    ButtonFaceFill,  // the indicator goes neutral until the reply paints it
    ZeroText,        // text becomes "0" (the offset box's own reset; nothing is sent)
};

// Where a write's value comes from.
enum class ValueRule {
    None,          // the request is whole: a read, or a write of a fixed value
    ListPosition,  // the selected entry's position; nothing selected -> the selection message
    Typed,         // the box's text through the register's own conversion (ParseValue)
    ResetCode,     // the firmware's reset code
    RestartCode,   // the firmware's restart code
};

// The request a button sends, all but its station (from the address box) and a value taken
// from a control.
struct RequestSpec {
    bool sends = false;
    std::uint8_t function = kReadHolding;
    std::uint16_t reg = 0;
    std::uint16_t value = 1;  // a read's register count, or the fixed value a write carries
};

// How a reply is shown.
enum class Shown {
    Nothing,    // the reply is only logged
    Value,      // the register's value as the module's conversion writes it ("25.3", "300");
                // the temperature's sensor error as "错误"
    ListEntry,  // the list selects the entry at the value; a value past its end changes nothing
    Indicator,  // the oval's fill colour from the value
    ResetEcho,  // "复位成功" when the reset code is echoed, and the factory's line settings
};

// The part of the register value shown: the whole 16 bits, or the low byte alone.
enum class Part { Word, LowByte };

// How a button's reply is shown: how, which part of the value, the control it fills. A read
// shows the register it asked for; a write shows its echo as the register's read shows it (the
// module's word that it holds the value).
struct Decoding {
    Shown how = Shown::Nothing;
    Part part = Part::Word;
    const char* control = nullptr;
};

// The registers' decodings, each shared by the read of its register and the writes whose echo
// shows there. Lists and switches take the low byte. The update time and the auto-send interval
// are written as whole 16-bit values, so they are read back whole: the low byte alone turned
// 300 s into 44.
namespace shown {
inline constexpr Decoding kLogOnly{};
inline constexpr Decoding kAddress{Shown::Value, Part::Word, "fhGPRSaddr"};
inline constexpr Decoding kBaud{Shown::ListEntry, Part::LowByte, "bt"};
inline constexpr Decoding kParity{Shown::ListEntry, Part::LowByte, "usart_PS"};
inline constexpr Decoding kStopBits{Shown::ListEntry, Part::LowByte, "usart_stop"};
inline constexpr Decoding kCommReset{Shown::ResetEcho, Part::Word, nullptr};
inline constexpr Decoding kTemperature{Shown::Value, Part::Word, "CH1"};
inline constexpr Decoding kOffset{Shown::Value, Part::Word, "just1"};
inline constexpr Decoding kUpdateTime{Shown::Value, Part::Word, "zhsj"};
inline constexpr Decoding kInterval{Shown::Value, Part::Word, "SNEDTIME"};
inline constexpr Decoding kFlashMode{Shown::ListEntry, Part::LowByte, "LEDMS"};
inline constexpr Decoding kRandomId{Shown::Value, Part::Word, "random_ID"};
inline constexpr Decoding kSensorType{Shown::ListEntry, Part::LowByte, "sensor_TYPE"};
inline constexpr Decoding kLedSwitch{Shown::Indicator, Part::LowByte, "LEDEN"};
inline constexpr Decoding kAutoSend{Shown::Indicator, Part::LowByte, "autosenden"};
inline constexpr Decoding kProtocol{Shown::ListEntry, Part::LowByte, "protocol"};
}  // namespace shown

// One button of a group: how its reply is shown, what it prepares and the request it sends.
// `control` is the control prepared or the one the value is read from.
struct ButtonRow {
    const char* button = nullptr;
    Decoding decoding;
    Prepare prepare = Prepare::Nothing;
    const char* control = nullptr;
    RequestSpec request;  // sends == false: nothing is sent
    ValueRule value = ValueRule::None;
};

const std::vector<ButtonRow>& GroupButtons();

}  // namespace tqm
