// How each button's reply is shown: a read's register value, or the value a write echoes (the
// reset code). Lists and switches take the low byte. The update time and the auto-send
// interval are written as whole 16-bit values, so they are read back whole: showing the low
// byte alone turned 300 s into 44.

#include "window/group_tables.h"

namespace tqm {

const std::vector<DecodeRow>& GroupDecoding() {
    static const std::vector<DecodeRow> rows = {
        {kStationAddress, Part::Word, "fhGPRSaddr", Shown::Value},
        {kBaud, Part::LowByte, "bt", Shown::ListEntry},
        {kStopBits, Part::LowByte, "usart_stop", Shown::ListEntry},
        {kParity, Part::LowByte, "usart_PS", Shown::ListEntry},
        {kCommReset, Part::Word, nullptr, Shown::ResetEcho},
        {kTemperature, Part::Word, "CH1", Shown::Value},
        {kOffset, Part::Word, "just1", Shown::Value},
        {kUpdateTime, Part::Word, "zhsj", Shown::Value},
        {kAutoSendInterval, Part::Word, "SNEDTIME", Shown::Value},
        {kLedFlashMode, Part::LowByte, "LEDMS", Shown::ListEntry},
        {kRandomId, Part::Word, "random_ID", Shown::Value},
        {kSensorType, Part::LowByte, "sensor_TYPE", Shown::ListEntry},
        {kLedSwitch, Part::LowByte, "LEDEN", Shown::Indicator},
        {kAutoSendSwitch, Part::LowByte, "autosenden", Shown::Indicator},
        {kAutoSendProtocol, Part::LowByte, "protocol", Shown::ListEntry},
    };
    return rows;
}

}  // namespace tqm
