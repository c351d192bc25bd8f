#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>

#include "rtu/bytes.h"
#include "serial/event.h"

namespace tqm {

class cComm;
class Dialogs;
class MonitorLog;
class Timer;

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
//
// It uses only the window's serial object (lent from Load to Unload), the reply timer Timer1,
// the message boxes and the monitor. Timer1 is its own except while lent to a detection scan:
// during the loan its ticks are the scan's alone, whatever order the listeners were connected in.
class RequestCycle {
  public:
    // A decoding rule gets the CRC-checked frame. It must not assume any length: a position
    // beyond the frame changes nothing.
    using DecodeRule = std::function<void(const Bytes& frame)>;

    RequestCycle(Timer& timer1, Dialogs& dialogs, MonitorLog& monitor);
    ~RequestCycle();
    RequestCycle(const RequestCycle&) = delete;
    RequestCycle& operator=(const RequestCycle&) = delete;

    std::int32_t RequestKind = kLogOnly;
    Bytes RecvFrame;
    // Whether requests and replies are written to the monitor (from Load on).
    bool AllowMonitor = false;

    // The serial object requests go out on and replies come from; null detaches it.
    void Attach(cComm* comm);
    cComm* comm() const { return comm_; }

    // Returns false (and sends nothing) when the text is not a valid command text.
    bool SendCommand(const QString& commandText);
    // The serial object's OnComm and Timer1's tick.
    void oComm_OnComm();
    void Timer1_Tick();
    void HandleReply();

    // Kinds without a rule are logged only.
    void setDecodeRule(std::int32_t kind, DecodeRule rule);

    // Timer1 for a detection scan to drive; its ticks are ignored here until it is returned.
    Timer& LendTimer1();
    void ReturnTimer1();
    bool timer1Lent() const { return lent_; }

    // A request went out on the line; a reply passed its CRC check and was decoded
    // (RequestKind still tells what it answers).
    Event<const Bytes&> Sent;
    Event<const Bytes&> Accepted;

  private:
    void Log(const QString& text);

    Timer& timer1_;
    Dialogs& dialogs_;
    MonitorLog& monitor_;
    cComm* comm_ = nullptr;
    int commConn_ = 0;
    int tickConn_ = 0;
    bool lent_ = false;
    std::map<std::int32_t, DecodeRule> rules_;
};

}  // namespace tqm
