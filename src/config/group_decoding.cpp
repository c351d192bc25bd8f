// How each request kind's reply is shown. A read reply carries the register at positions 3
// (high) and 4 (low); the reset's write reply echoes the code at positions 4 and 5.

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
        {kUpdateTime, 4, 4, "zhsj", Shown::LowByte},
        {kAutoSendInterval, 4, 4, "SNEDTIME", Shown::LowByte},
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
