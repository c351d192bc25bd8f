#pragma once

#include <cstdint>
#include <vector>

namespace tqm {

// What a button does to its control before it sends.
enum class Prepare {
    Nothing,
    BlankText,       // text becomes " " so a missing reply is seen as a blank box
    SelectNothing,   // the list or combo loses its selection
    ButtonFaceFill,  // the indicator goes neutral until the reply paints it
    ZeroText,        // text becomes "0" (the offset box's own reset; nothing is sent)
};

// What follows the fixed part of a command text.
enum class ValueRule {
    None,            // the fixed text is the whole command
    ListPosition,    // HexByte of the selected entry; nothing selected -> the selection message
    Word,            // the box as a 16-bit integer: high byte, space, low byte
    TenfoldWord,     // the box as a real number times ten, then as Word
    StationAddress,  // the box as a 32-bit integer: HexByte of v / 256, space, HexByte of v % 256
    ResetCode,       // the firmware's reset code, high byte first
    RestartCode,     // the firmware's restart code, high byte first
};

// Request kind of a button that leaves RequestKind alone.
constexpr std::int32_t kKeepKind = INT32_MIN;

// One button of a group: the kind it sets, what it prepares and the command text it sends after
// the address byte. `control` is the control prepared or the one the value is read from.
struct ButtonRow {
    const char* button;
    std::int32_t kind;
    Prepare prepare;
    const char* control;
    const char* command;  // fixed text after the address; nullptr: nothing is sent
    ValueRule value;
};

// How a reply is shown.
enum class Shown {
    Word,         // decimal of the 16-bit value, high byte first (0 ... 65535)
    SignedWord,   // decimal of the signed 16-bit value, as a value box writes it (300 -> "300")
    Tenths,       // signed value / 10, one decimal at most
    Temperature,  // as Tenths, but -2048 is the sensor's error value: "错误"
    ListEntry,    // the list selects the entry at the value; a value past its end changes nothing
    Indicator,    // the oval's fill colour from the value
    ResetEcho,    // "复位成功" when the reset code is echoed
};

// One decoding rule: the kind it serves, the reply positions it reads (first ... last, both
// needed), the control it fills and how.
struct DecodeRow {
    std::int32_t kind;
    int first;
    int last;
    const char* control;
    Shown how;
};

const std::vector<ButtonRow>& GroupButtons();
const std::vector<DecodeRow>& GroupDecoding();

}  // namespace tqm
