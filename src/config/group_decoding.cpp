// How each request kind's reply is shown. A read reply carries the register at positions 3
// (high) and 4 (low); the reset's write reply echoes the code at positions 4 and 5. The update
// time and the auto-send interval are written as whole 16-bit values, so they are read back
// whole: showing the low byte alone turned 300 s into 44.

#include "config/group_tables.h"
#include "config/request_cycle.h"

namespace tqm {

const std::vector<DecodeRow>& GroupDecoding() {
    static const std::vector<DecodeRow> rows = {
        {kStationAddress, 3, 4, "fhGPRSaddr", Shown::Word},
        {kBaud, 4, 4, "bt", Shown::ListEntry},
        {kStopBits, 4, 4, "usart_stop", Shown::ListEntry},
        {kParity, 4, 4, "usart_PS", Shown::ListEntry},
        {kCommReset, 4, 5, nullptr, Shown::ResetEcho},
        {kTemperature, 3, 4, "CH1", Shown::Temperature},
        {kOffset, 3, 4, "just1", Shown::Tenths},
        {kUpdateTime, 3, 4, "zhsj", Shown::SignedWord},
        {kAutoSendInterval, 3, 4, "SNEDTIME", Shown::SignedWord},
        {kLedFlashMode, 4, 4, "LEDMS", Shown::ListEntry},
        {kRandomId, 3, 4, "random_ID", Shown::Word},
        {kSensorType, 4, 4, "sensor_TYPE", Shown::ListEntry},
        {kLedSwitch, 4, 4, "LEDEN", Shown::Indicator},
        {kAutoSendSwitch, 4, 4, "autosenden", Shown::Indicator},
        {kAutoSendProtocol, 4, 4, "protocol", Shown::ListEntry},
    };
    return rows;
}

}  // namespace tqm
