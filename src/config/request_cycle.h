#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>

#include "rtu/bytes.h"
#include "serial/event.h"

namespace tqm {

class frmMainLogic;

// Request kinds: what the last request asked for, and so how the next reply is decoded.
enum RequestKinds : std::int32_t {
    kDetecting = -1,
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

// One request and its reply: SendCommand frames and sends a command text and logs it; the
// serial object's end of burst restarts Timer1; its tick takes the bytes, drops them unless
// their CRC checks, decodes them by RequestKind and logs them.
class RequestCycle {
  public:
    // A decoding rule gets the CRC-checked frame. It must not assume any length: a position
    // beyond the frame changes nothing.
    using DecodeRule = std::function<void(const Bytes& frame)>;

    explicit RequestCycle(frmMainLogic& window);

    std::int32_t RequestKind = kLogOnly;
    Bytes RecvFrame;

    // Returns false (and sends nothing) when the text is not a valid command text.
    bool SendCommand(const QString& commandText);
    // The serial object's OnComm and Timer1's tick.
    void oComm_OnComm();
    void Timer1_Tick();
    void HandleReply();

    // Kinds without a rule are logged only.
    void setDecodeRule(std::int32_t kind, DecodeRule rule);

    // A request went out on the line; a reply passed its CRC check and was decoded
    // (RequestKind still tells what it answers).
    Event<const Bytes&> Sent;
    Event<const Bytes&> Accepted;

  private:
    frmMainLogic& w_;
    std::map<std::int32_t, DecodeRule> rules_;
};

}  // namespace tqm
