// Every button of the parameter groups. Registers: 0x0000 temperature, 0x0001 station address,
// 0x0002 update time, 0x0003 baud position, 0x0004 offset, 0x0006 LED switch, 0x0007 LED flash
// mode, 0x0008 stop bits, 0x0009 parity, 0x000E auto-send switch, 0x000F auto-send interval,
// 0x0010 auto-send protocol, 0x0011 sensor type, 0x0021 random ID, 0x0025 restart,
// 0x0109 communication reset.

#include "config/group_tables.h"
#include "config/request_cycle.h"

namespace tqm {

// Gives one row for each button. A read row sets a kind that GroupDecoding also lists, and both
// rows must name the same control, or the reply would fill a box other than the one prepared.
// Write rows use kLogOnly, which has no decoding row; the reset, Command61, is the exception, as
// its echo is shown.
const std::vector<ButtonRow>& GroupButtons() {
    using P = Prepare;
    using V = ValueRule;
    // The command text starts with a blank to part it from the address, and ends with one when a
    // value follows. ListPosition adds a single byte, so its rows already hold the high byte 00,
    // while Word, TenfoldWord and StationAddress supply both bytes and their rows stop after the
    // register. For 300 in "zhsj", Command16 sends " 06 00 02 " followed by 01 2C; for 1.5 in
    // "just1", Command3 makes 15 and adds 00 0F. Command24 has no command text and only sets its
    // box to "0".
    static const std::vector<ButtonRow> rows = {
        // Communication parameters.
        {"Command20", kStationAddress, P::BlankText, "fhGPRSaddr", " 03 00 01 00 01", V::None},
        {"Command21", kLogOnly, P::Nothing, "fhGPRSaddr", " 06 00 01 ", V::StationAddress},
        {"Command7", kBaud, P::SelectNothing, "bt", " 03 00 03 00 01", V::None},
        {"Command6", kLogOnly, P::Nothing, "bt", " 06 00 03 00 ", V::ListPosition},
        {"Command55", kParity, P::SelectNothing, "usart_PS", " 03 00 09 00 01", V::None},
        {"Command60", kLogOnly, P::Nothing, "usart_PS", " 06 00 09 00 ", V::ListPosition},
        {"Command65", kStopBits, P::SelectNothing, "usart_stop", " 03 00 08 00 01", V::None},
        {"Command64", kLogOnly, P::Nothing, "usart_stop", " 06 00 08 00 ", V::ListPosition},
        {"Command61", kCommReset, P::Nothing, nullptr, " 06 01 09 ", V::ResetCode},
        {"Command38", kLogOnly, P::Nothing, nullptr, " 06 00 25 ", V::RestartCode},

        // Measurement and behaviour.
        {"Command8", kTemperature, P::BlankText, "CH1", " 03 00 00 00 01", V::None},
        {"Command2", kOffset, P::BlankText, "just1", " 03 00 04 00 01", V::None},
        {"Command3", kLogOnly, P::Nothing, "just1", " 06 00 04 ", V::TenfoldWord},
        {"Command24", kKeepKind, P::ZeroText, "just1", nullptr, V::None},
        {"Command12", kUpdateTime, P::BlankText, "zhsj", " 03 00 02 00 01", V::None},
        {"Command16", kLogOnly, P::Nothing, "zhsj", " 06 00 02 ", V::Word},
        {"Command26", kAutoSendInterval, P::BlankText, "SNEDTIME", " 03 00 0F 00 01", V::None},
        {"Command27", kLogOnly, P::Nothing, "SNEDTIME", " 06 00 0F ", V::Word},
        {"Command11", kLedFlashMode, P::SelectNothing, "LEDMS", " 03 00 07 00 01", V::None},
        {"Command10", kLogOnly, P::Nothing, "LEDMS", " 06 00 07 00 ", V::ListPosition},
        {"Command29", kRandomId, P::BlankText, "random_ID", " 03 00 21 00 01", V::None},
        {"Command9", kSensorType, P::SelectNothing, "sensor_TYPE", " 03 00 11 00 01", V::None},
        {"Command17", kLogOnly, P::Nothing, "sensor_TYPE", " 06 00 11 00 ", V::ListPosition},
        {"Command13", kLogOnly, P::Nothing, nullptr, " 06 00 06 00 01", V::None},
        {"Command14", kLogOnly, P::Nothing, nullptr, " 06 00 06 00 00", V::None},
        {"Command15", kLedSwitch, P::ButtonFaceFill, "LEDEN", " 03 00 06 00 01", V::None},
        {"Command32", kLogOnly, P::Nothing, nullptr, " 06 00 0E 00 01", V::None},
        {"Command31", kLogOnly, P::Nothing, nullptr, " 06 00 0E 00 00", V::None},
        {"Command30", kAutoSendSwitch, P::ButtonFaceFill, "autosenden", " 03 00 0E 00 01", V::None},
        {"Command28", kAutoSendProtocol, P::SelectNothing, "protocol", " 03 00 10 00 01", V::None},
        {"Command25", kLogOnly, P::Nothing, "protocol", " 06 00 10 00 ", V::ListPosition},
    };
    // The table is built on the first call and lives until the program ends, so callers may keep
    // the reference or pointers to its rows.
    return rows;
}

}  // namespace tqm
