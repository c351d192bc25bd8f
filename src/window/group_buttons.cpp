// Every button of the parameter groups. The registers are the module map's (module/registers.h).

#include "module/register_map.h"
#include "module/registers.h"
#include "window/group_tables.h"

namespace tqm {

namespace {

// A read of one register.
RequestSpec Read(std::uint16_t r) {
    // For a read, the last field is the register count, so the 1 asks for a single register. The
    // address comes from the entry RegisterAt finds, which lets a row name its register by
    // constant.
    return RequestSpec{true, kReadHolding, RegisterAt(r).address, 1};
}
// A write of a fixed value, or (none given) of the value the row's rule takes from a control.
RequestSpec Write(std::uint16_t r, std::uint16_t v = 0) {
    // The default 0 is only a placeholder for rows whose rule supplies the value. With
    // ValueRule::None the value given here is what goes out, so such a row must pass v itself, as
    // the switch rows do with 1 and 0.
    return RequestSpec{true, kWriteSingle, RegisterAt(r).address, v};
}
// Leaves sends at false, for a button that only changes its control.
constexpr RequestSpec kNothing{};

}  // namespace

// A read row names its control twice, in the decoding and in the row itself: the row's control is
// cleared first, the decoding's is filled by the reply. The two must agree, or a missing reply
// would leave an old value standing. Write rows prepare nothing, since clearing the control would
// destroy the value about to be taken from it.
const std::vector<ButtonRow>& GroupButtons() {
    using P = Prepare;
    using V = ValueRule;
    namespace S = shown;
    // Built once, on the first call. Rows with fixed values have no control of their own, yet
    // their echo still shows: Command13 writes 1, and kLedSwitch directs the echoed 1 to LEDEN.
    static const std::vector<ButtonRow> rows = {
        // Communication parameters.
        {"Command20", S::kAddress, P::BlankText, "fhGPRSaddr", Read(reg::kAddress), V::None},
        {"Command21", S::kAddress, P::Nothing, "fhGPRSaddr", Write(reg::kAddress), V::Typed},
        {"Command7", S::kBaud, P::SelectNothing, "bt", Read(reg::kBaud), V::None},
        {"Command6", S::kBaud, P::Nothing, "bt", Write(reg::kBaud), V::ListPosition},
        {"Command55", S::kParity, P::SelectNothing, "usart_PS", Read(reg::kParity), V::None},
        {"Command60", S::kParity, P::Nothing, "usart_PS", Write(reg::kParity), V::ListPosition},
        {"Command65", S::kStopBits, P::SelectNothing, "usart_stop", Read(reg::kStopBits), V::None},
        {"Command64", S::kStopBits, P::Nothing, "usart_stop", Write(reg::kStopBits),
         V::ListPosition},
        {"Command61", S::kCommReset, P::Nothing, nullptr, Write(reg::kCommReset), V::ResetCode},
        {"Command38", S::kLogOnly, P::Nothing, nullptr, Write(reg::kRestart), V::RestartCode},

        // Measurement and behaviour.
        {"Command8", S::kTemperature, P::BlankText, "CH1", Read(reg::kTemperature), V::None},
        {"Command2", S::kOffset, P::BlankText, "just1", Read(reg::kOffset), V::None},
        {"Command3", S::kOffset, P::Nothing, "just1", Write(reg::kOffset), V::Typed},
        {"Command24", S::kLogOnly, P::ZeroText, "just1", kNothing, V::None},
        {"Command12", S::kUpdateTime, P::BlankText, "zhsj", Read(reg::kUpdateTime), V::None},
        {"Command16", S::kUpdateTime, P::Nothing, "zhsj", Write(reg::kUpdateTime), V::Typed},
        {"Command26", S::kInterval, P::BlankText, "SNEDTIME", Read(reg::kInterval), V::None},
        {"Command27", S::kInterval, P::Nothing, "SNEDTIME", Write(reg::kInterval), V::Typed},
        {"Command11", S::kFlashMode, P::SelectNothing, "LEDMS", Read(reg::kFlashMode), V::None},
        {"Command10", S::kFlashMode, P::Nothing, "LEDMS", Write(reg::kFlashMode), V::ListPosition},
        {"Command29", S::kRandomId, P::BlankText, "random_ID", Read(reg::kRandomId), V::None},
        {"Command9", S::kSensorType, P::SelectNothing, "sensor_TYPE", Read(reg::kSensorType),
         V::None},
        {"Command17", S::kSensorType, P::Nothing, "sensor_TYPE", Write(reg::kSensorType),
         V::ListPosition},
        {"Command13", S::kLedSwitch, P::Nothing, nullptr, Write(reg::kLedSwitch, 1), V::None},
        {"Command14", S::kLedSwitch, P::Nothing, nullptr, Write(reg::kLedSwitch, 0), V::None},
        {"Command15", S::kLedSwitch, P::ButtonFaceFill, "LEDEN", Read(reg::kLedSwitch), V::None},
        {"Command32", S::kAutoSend, P::Nothing, nullptr, Write(reg::kAutoSend, 1), V::None},
        {"Command31", S::kAutoSend, P::Nothing, nullptr, Write(reg::kAutoSend, 0), V::None},
        {"Command30", S::kAutoSend, P::ButtonFaceFill, "autosenden", Read(reg::kAutoSend), V::None},
        {"Command28", S::kProtocol, P::SelectNothing, "protocol", Read(reg::kProtocol), V::None},
        {"Command25", S::kProtocol, P::Nothing, "protocol", Write(reg::kProtocol), V::ListPosition},
    };
    // The table lives until the program ends, so references to its rows stay valid.
    return rows;
}

}  // namespace tqm
