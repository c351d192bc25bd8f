#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "rtu/bytes.h"
#include "serial/event.h"
#include "serial/pcomm.h"
#include "serial/tick_clock.h"
#include "serial/timer.h"

namespace tqm {

// The port record.
struct PortSettings {
    bool PortOpen = false;
    std::int32_t PortNo = 1;
    std::int16_t BaudCode = 12;  // 9600 baud
    std::int16_t ParityCode = P_NONE;
    std::int16_t DataBitsCode = BIT_8;
    std::int16_t StopBitsCode = STOP_1;
    std::int16_t HwFlow = 0;
    std::int16_t SwFlow = 0;
    std::int16_t DtrState = 1;
    std::int16_t RtsState = 1;
};

// One serial port. Bytes are read as the back-end reports them and handed on at once through
// Received; an idle port costs nothing. A back-end that cannot report arrivals is read by a timer
// lent by the owner every 50 ms instead: its bytes are also kept as a burst, and once bytes have
// come and then more than RecvGapMs pass without new ones, OnComm is raised and GetData takes
// the burst.
class cComm {
  public:
    static constexpr int kReadBuffSize = 1024;
    static constexpr int kRecvBuffSize = 20480;
    static constexpr int kPollMs = 50;

    enum OpenResult : std::int32_t { Opened = 0, Failed = 1, AlreadyOpen = 2, UnknownBaud = 3 };

    cComm(PComm& backend, TickClock& clock);
    ~cComm();
    cComm(const cComm&) = delete;
    cComm& operator=(const cComm&) = delete;

    void InitObject(Timer& oFrmTimer);
    std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);
    // The numbers with a device that the last GetComPortList could not open, each with the
    // back-end's reason (no such device, not a serial port, no permission and the group to join,
    // busy): the port list can say why a port is missing.
    struct UnusablePort {
        std::int32_t port = 0;
        QString device;
        QString why;
    };
    const std::vector<UnusablePort>& UnusablePorts() const { return unusable_; }
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                          std::int32_t Parity);
    // Closes the port and drops what it received that nobody took.
    void CloseComm();
    // True when every byte went out within the write time-out; OnSend is raised either way.
    bool SendData(const Bytes& arrData);
    Bytes GetData();
    // Reads what has arrived now, as a poll does, but leaves the end of the burst to the polls:
    // a caller that must decide at an instant sees every byte that has come by then.
    void ReadNow();
    // Drops the bytes kept and any burst in progress; the next byte read starts a new burst.
    void DiscardReceived();

    std::int32_t DataLen() const { return DataLen_; }
    bool PortOpen() const { return port_.PortOpen; }

    // Inspection for the owner and for tests.
    const PortSettings& Port() const { return port_; }
    bool RecvIdle() const { return RecvIdle_; }
    std::int32_t ReadCount() const { return ReadCount_; }
    std::uint32_t LastRecvTick() const { return LastRecvTick_; }
    std::int32_t RecvGapMs() const { return RecvGapMs_; }
    // Bytes read from the port since creation, kept or dropped: a caller that takes this count
    // at an instant knows afterwards whether anything has arrived since.
    std::uint64_t RecvCount() const { return recvCount_; }
    // Bytes dropped because RecvBuff was full (since creation).
    std::uint64_t DroppedBytes() const { return dropped_; }
    // The back-end's reason for the last failed open, and the device of a port number.
    QString LastOpenError() const { return lastOpenError_; }
    // The back-end's reason for the last loss of the open port (empty when it gave none).
    QString LostReason() const { return lostReason_; }
    QString DevicePath(std::int32_t port) const;
    // Whether arrivals are reported by the back-end rather than found by the poll timer.
    bool notified() const { return notified_; }
    // Microseconds one character takes at the port's settings: a start bit, 8 data bits, the
    // parity bit if any and the stop bits.
    std::uint64_t CharUs() const;

    Event<> OnComm;
    Event<const Bytes&> OnSend;
    // The open port vanished (adapter unplugged): the port has been closed already.
    Event<> OnLost;
    // Bytes read from the port, as they come: every read that brought any.
    Event<const Bytes&> Received;
    // The port was closed (by CloseComm, or after it was lost); what was on its way is gone.
    Event<> Closed;

  private:
    bool SetupPort();
    // The port is closed, the burst in progress kept.
    void ClosePort();
    void PollTick();
    // The back-end reports bytes (or a failure) on the open port.
    void OnReadable();
    // One read of the port into RecvBuff; true when the port was found lost (and closed).
    bool ReadPort();

    PComm& sio_;
    TickClock& clock_;

    std::vector<std::uint8_t> ReadBuff_;
    std::uint32_t LastRecvTick_ = 0;
    bool RecvIdle_ = true;
    std::int32_t RecvGapMs_ = 100;
    std::vector<std::uint8_t> RecvBuff_;
    std::int32_t DataLen_ = 0;
    PortSettings port_;
    std::int32_t ReadCount_ = 0;

    Timer* oTimer_ = nullptr;
    int tickConn_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t recvCount_ = 0;
    QString lostReason_;
    QString lastOpenError_;
    std::vector<UnusablePort> unusable_;
    // The back-end reports arrivals; the timer then only times the end of a burst.
    bool notified_ = false;
    bool reading_ = false;
    bool readAgain_ = false;
};

}  // namespace tqm
