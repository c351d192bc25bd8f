// Every button of the parameter groups. The registers are the module map's (module/registers.h).

#include "module/register_map.h"
#include "module/registers.h"
#include "window/group_tables.h"

namespace tqm {

namespace {

// A read of one register.
RequestSpec Read(std::uint16_t r) {
    // For a read, the last field is the number of registers, not a value.
    return RequestSpec{true, kReadHolding, RegisterAt(r).address, 1};
}
// A write of a fixed value.
RequestSpec Write(std::uint16_t r, std::uint16_t v) {
    // The last field is now the value to write. With 0 it still counts as a fixed value, as in the
    // row that switches the LED off.
    return RequestSpec{true, kWriteSingle, RegisterAt(r).address, v};
}
// A write whose value comes from a box or a list.
RequestSpec Write(std::uint16_t r) {
    // The result equals that of Write(r, 0); only the row's value rule tells them apart. A row
    // using this form must therefore name a rule other than None, or it would describe a write of
    // a fixed 0.
    return Write(r, 0);
}
// Builds the same request as Write(r); the separate name marks the rows whose rule is
// ListPosition.
RequestSpec WriteList(std::uint16_t r) {
    return Write(r, 0);
}
// Only sends tells that this is no request: the other fields hold ordinary defaults, a read of one
// register at address 0.
constexpr RequestSpec kNothing{};

}  // namespace

const std::vector<ButtonRow>& GroupButtons() {
    using P = Prepare;
    using V = ValueRule;
    // A read row carries the kind of its rule in GroupDecoding and clears its control in the way
    // that suits that rule: blank text for a value, no selection for a list entry, a neutral fill
    // for an indicator. A write leaves its control alone, because the value to send is still in
    // it, and is logged only; Command61 is the exception, since its echoed reset code is shown.
    // With TenfoldWord, 2.5 in the offset box is sent as 25. Command24 just puts 0 in that box, so
    // the module's offset changes only once Command3 is pressed.
    static const std::vector<ButtonRow> rows = {
        // Communication parameters.
        {"Command20", kStationAddress, P::BlankText, "fhGPRSaddr", Read(reg::kAddress), V::None},
        {"Command21", kLogOnly, P::Nothing, "fhGPRSaddr", Write(reg::kAddress), V::StationAddress},
        {"Command7", kBaud, P::SelectNothing, "bt", Read(reg::kBaud), V::None},
        {"Command6", kLogOnly, P::Nothing, "bt", WriteList(reg::kBaud), V::ListPosition},
        {"Command55", kParity, P::SelectNothing, "usart_PS", Read(reg::kParity), V::None},
        {"Command60", kLogOnly, P::Nothing, "usart_PS", WriteList(reg::kParity), V::ListPosition},
        {"Command65", kStopBits, P::SelectNothing, "usart_stop", Read(reg::kStopBits), V::None},
        {"Command64", kLogOnly, P::Nothing, "usart_stop", WriteList(reg::kStopBits),
         V::ListPosition},
        {"Command61", kCommReset, P::Nothing, nullptr, Write(reg::kCommReset), V::ResetCode},
        {"Command38", kLogOnly, P::Nothing, nullptr, Write(reg::kRestart), V::RestartCode},

        // Measurement and behaviour.
        {"Command8", kTemperature, P::BlankText, "CH1", Read(reg::kTemperature), V::None},
        {"Command2", kOffset, P::BlankText, "just1", Read(reg::kOffset), V::None},
        {"Command3", kLogOnly, P::Nothing, "just1", Write(reg::kOffset), V::TenfoldWord},
        {"Command24", kKeepKind, P::ZeroText, "just1", kNothing, V::None},
        {"Command12", kUpdateTime, P::BlankText, "zhsj", Read(reg::kUpdateTime), V::None},
        {"Command16", kLogOnly, P::Nothing, "zhsj", Write(reg::kUpdateTime), V::Word},
        {"Command26", kAutoSendInterval, P::BlankText, "SNEDTIME", Read(reg::kInterval), V::None},
        {"Command27", kLogOnly, P::Nothing, "SNEDTIME", Write(reg::kInterval), V::Word},
        {"Command11", kLedFlashMode, P::SelectNothing, "LEDMS", Read(reg::kFlashMode), V::None},
        {"Command10", kLogOnly, P::Nothing, "LEDMS", WriteList(reg::kFlashMode), V::ListPosition},
        {"Command29", kRandomId, P::BlankText, "random_ID", Read(reg::kRandomId), V::None},
        {"Command9", kSensorType, P::SelectNothing, "sensor_TYPE", Read(reg::kSensorType), V::None},
        {"Command17", kLogOnly, P::Nothing, "sensor_TYPE", WriteList(reg::kSensorType),
         V::ListPosition},
        {"Command13", kLogOnly, P::Nothing, nullptr, Write(reg::kLedSwitch, 1), V::None},
        {"Command14", kLogOnly, P::Nothing, nullptr, Write(reg::kLedSwitch, 0), V::None},
        {"Command15", kLedSwitch, P::ButtonFaceFill, "LEDEN", Read(reg::kLedSwitch), V::None},
        {"Command32", kLogOnly, P::Nothing, nullptr, Write(reg::kAutoSend, 1), V::None},
        {"Command31", kLogOnly, P::Nothing, nullptr, Write(reg::kAutoSend, 0), V::None},
        {"Command30", kAutoSendSwitch, P::ButtonFaceFill, "autosenden", Read(reg::kAutoSend),
         V::None},
        {"Command28", kAutoSendProtocol, P::SelectNothing, "protocol", Read(reg::kProtocol),
         V::None},
        {"Command25", kLogOnly, P::Nothing, "protocol", WriteList(reg::kProtocol), V::ListPosition},
    };
    return rows;
}

}  // namespace tqm
