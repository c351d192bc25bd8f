#pragma once

#include <cstdint>
#include <vector>

#include "module/request.h"

namespace tqm {

// What a button's request asks for; its reply meets the decoding rule of the same kind.
enum RequestKinds : std::int32_t {
    kLogOnly = 0,
    kTemperature = 2,
    kCommReset = 7,
    kRandomId = 8,
    kStationAddress = 9,
    kBaud = 10,
    kOffset = 31,
    kUpdateTime = 32,
    kLedSwitch = 33,
    kLedFlashMode = 34,
    kAutoSendSwitch = 35,
    kAutoSendProtocol = 36,
    kAutoSendInterval = 37,
    kStopBits = 50,
    kParity = 51,
    kSensorType = 52,
};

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
    None,            // the request is whole: a read, or a write of a fixed value
    ListPosition,    // the selected entry's position; nothing selected -> the selection message
    Word,            // the box as a 16-bit integer
    TenfoldWord,     // the box as a real number times ten, then as Word
    StationAddress,  // the box as a 32-bit integer v: (v / 256) mod 256 high, v % 256 low
    ResetCode,       // the firmware's reset code
    RestartCode,     // the firmware's restart code
};

// A button that sends nothing has no decoding rule either.
constexpr std::int32_t kKeepKind = INT32_MIN;

// The request a button sends, all but its station (from the address box) and a value taken
// from a control.
struct RequestSpec {
    bool sends = false;
    std::uint8_t function = kReadHolding;
    std::uint16_t reg = 0;
    std::uint16_t value = 1;  // a read's register count, or the fixed value a write carries
};

// One button of a group: the decoding its reply meets, what it prepares and the request it
// sends. `control` is the control prepared or the one the value is read from.
struct ButtonRow {
    const char* button = nullptr;
    std::int32_t kind = kKeepKind;
    Prepare prepare = Prepare::Nothing;
    const char* control = nullptr;
    RequestSpec request;  // sends == false: nothing is sent
    ValueRule value = ValueRule::None;
};

// How a reply is shown.
enum class Shown {
    Value,      // the register's value as the module's conversion writes it ("25.3", "300");
                // the temperature's sensor error as "错误"
    ListEntry,  // the list selects the entry at the value; a value past its end changes nothing
    Indicator,  // the oval's fill colour from the value
    ResetEcho,  // "复位成功" when the reset code is echoed
};

// One decoding rule: the kind it serves, the part of the register value it shows (the whole
// 16 bits, or the low byte alone), the control it fills and how.
enum class Part { Word, LowByte };
struct DecodeRow {
    std::int32_t kind;
    Part part;
    const char* control;
    Shown how;
};

const std::vector<ButtonRow>& GroupButtons();
const std::vector<DecodeRow>& GroupDecoding();

}  // namespace tqm
