#include "serial/ccomm.h"

#include "serial/network_line.h"

#include <algorithm>

#include "rtu/char_time.h"
#include "rtu/number_parsing.h"
#include "serial/baud_table.h"

namespace tqm {

namespace {

constexpr int kMaxPorts = 100;
constexpr unsigned long kMinLineTimeoutMs = 100;

// A back-end that cannot tell the rate (0 or less) gets the time-outs of the slowest rate of
// the table, the longest ones, rather than a division by zero.
double MsPerBitFor(long baud) {
    const long rate = baud > 0 ? baud : BaudRateOfCode(0);
    return 1000.0 / static_cast<double>(rate);
}

}  // namespace

cComm::cComm(PComm& backend, TickClock& clock)
    : sio_(backend), clock_(clock), ReadBuff_(kReadBuffSize, 0), RecvBuff_(kRecvBuffSize, 0) {
    InitPCommTables();
}

cComm::~cComm() {
    if (oTimer_) {
        oTimer_->setEnabled(false);
        // The owner's timer outlives this object; its ticks must not come here any more.
        oTimer_->Tick.disconnect(tickConn_);
    }
    // No Closed event: its listeners may be going away with their owner.
    sio_.sio_close(port_.PortNo);
    port_.PortOpen = false;
}

void cComm::InitObject(Timer& oFrmTimer) {
    if (oTimer_)
        oTimer_->Tick.disconnect(tickConn_);
    oFrmTimer.setEnabled(false);
    oFrmTimer.setInterval(kPollMs);
    oTimer_ = &oFrmTimer;
    tickConn_ = oTimer_->Tick.connect([this] { PollTick(); });
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t>& outComPortList) {
    outComPortList.assign(kMaxPorts, 0);
    unusable_.clear();
    std::int32_t n = 0;
    for (int port = 1; port <= kMaxPorts; ++port) {
        // Our own open port is openable by us; opening and closing it again would take it away
        // from under the open object.
        if (port_.PortOpen && port == port_.PortNo) {
            outComPortList[static_cast<std::size_t>(n++)] = port;
            continue;
        }
        // A network line is listed without a connection to find it: an unreachable server would
        // hold the list up for its connect time-out, a reachable one get a connection for nothing.
        if (IsNetworkDevice(sio_.sio_devicePath(port))) {
            outComPortList[static_cast<std::size_t>(n++)] = port;
            continue;
        }
        if (sio_.sio_open(port) == SIO_OK) {
            outComPortList[static_cast<std::size_t>(n++)] = port;
        } else {
            const QString device = sio_.sio_devicePath(port);
            // The back-end's reason may begin with the device, which the entry names already.
            QString why = sio_.sio_lastError(port);
            if (why.startsWith(device + QStringLiteral(": ")))
                why.remove(0, device.size() + 2);
            if (!device.isEmpty())
                unusable_.push_back({port, device, why});
        }
        sio_.sio_close(port);
    }
    return n;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                             std::int32_t Parity) {
    if (port_.PortOpen)
        return AlreadyOpen;

    port_.PortNo = ComPort;
    port_.BaudCode = static_cast<std::int16_t>(GetBaudCode(Baudrate));

    if (StopBit == 0)
        port_.StopBitsCode = STOP_1;
    else if (StopBit == 1)
        port_.StopBitsCode = STOP_2;

    static const std::int16_t kParity[] = {P_NONE, P_ODD, P_EVEN, P_MRK, P_SPC};
    if (Parity >= 0 && Parity <= 4)
        port_.ParityCode = kParity[Parity];

    if (port_.BaudCode == -1)
        return UnknownBaud;

    if (oTimer_)
        oTimer_->setEnabled(false);

    lastOpenError_.clear();
    if (sio_.sio_open(port_.PortNo) != SIO_OK) {
        lastOpenError_ = sio_.sio_lastError(port_.PortNo);
        sio_.sio_close(port_.PortNo);
        return Failed;
    }
    if (!SetupPort()) {
        lastOpenError_ = sio_.sio_lastError(port_.PortNo);
        sio_.sio_close(port_.PortNo);
        return Failed;
    }

    port_.PortOpen = true;
    // A port lost in the middle of a burst left it here; it belongs to no request of this open.
    DiscardReceived();
    notified_ = sio_.sio_notify(port_.PortNo, [this] { OnReadable(); });
    if (oTimer_)
        oTimer_->setEnabled(!notified_);
    return Opened;
}

bool cComm::SetupPort() {
    const int p = port_.PortNo;
    if (sio_.sio_ioctl(p, port_.BaudCode,
                       port_.ParityCode | port_.DataBitsCode | port_.StopBitsCode) != SIO_OK)
        return false;
    const int flow = (port_.HwFlow == 1 ? 3 : 0) | (port_.SwFlow == 1 ? 12 : 0);
    if (sio_.sio_flowctrl(p, flow) != SIO_OK)
        return false;
    if (sio_.sio_DTR(p, port_.DtrState) != SIO_OK)
        return false;
    if (port_.HwFlow == 0 && sio_.sio_RTS(p, port_.RtsState) != SIO_OK)
        return false;

    // Three bit times, but never under 100 ms: every rate of the table comes out at 100 ms.
    double t = RoundHalfEven(MsPerBitFor(sio_.sio_getbaud(p)));
    if (t <= 0)
        t = 1;
    t *= 3;
    if (t < kMinLineTimeoutMs)
        t = kMinLineTimeoutMs;
    sio_.sio_SetWriteTimeouts(p, static_cast<unsigned long>(t));
    return true;
}

void cComm::CloseComm() {
    ClosePort();
    // What the closed port brought answers nothing the next open sends: kept, it would be
    // glued to the front of the next reply.
    DiscardReceived();
}

void cComm::ClosePort() {
    if (notified_)
        sio_.sio_notify(port_.PortNo, {});
    sio_.sio_close(port_.PortNo);
    const bool was = port_.PortOpen;
    port_.PortOpen = false;
    if (was)
        Closed.raise();
}

std::uint64_t cComm::CharUs() const {
    const int parityBits = port_.ParityCode == P_NONE ? 0 : 1;
    const int stopBits = port_.StopBitsCode == STOP_2 ? 2 : 1;
    const std::int32_t rate = BaudRateOfCode(port_.BaudCode);
    return LineTimeUs(1, 9 + parityBits + stopBits, rate);
}

bool cComm::SendData(const Bytes& arrData) {
    const int p = port_.PortNo;
    unsigned long saved = 0;
    sio_.sio_GetWriteTimeouts(p, &saved);

    // 512 bit times of the rate, at least 512 ms: 1707 ms at 300 baud, 853 ms at 600 baud.
    double msPerBit = MsPerBitFor(sio_.sio_getbaud(p));
    if (msPerBit < 1)
        msPerBit = 1;
    sio_.sio_SetWriteTimeouts(p, static_cast<unsigned long>(RoundHalfEven(msPerBit * 256 * 2)));

    const int written = sio_.sio_write(p, reinterpret_cast<const char*>(arrData.data()),
                                       static_cast<int>(arrData.size()));

    sio_.sio_SetWriteTimeouts(p, saved);
    OnSend.raise(arrData);
    // A failed or timed-out write reports a negative code; a short count means the rest of
    // the frame was dropped, and a module ignores a frame whose CRC never arrived.
    return written == static_cast<int>(arrData.size());
}

Bytes cComm::GetData() {
    if (DataLen_ == 0)
        return Bytes{RecvBuff_[0]};
    Bytes out(RecvBuff_.begin(), RecvBuff_.begin() + DataLen_);
    DataLen_ = 0;
    return out;
}

QString cComm::DevicePath(std::int32_t port) const {
    return sio_.sio_devicePath(port);
}

void cComm::ReadNow() {
    if (ReadPort())
        OnLost.raise();
}

void cComm::DiscardReceived() {
    DataLen_ = 0;
    RecvIdle_ = true;
}

bool cComm::ReadPort() {
    ReadCount_ =
        sio_.sio_read(port_.PortNo, reinterpret_cast<char*>(ReadBuff_.data()), kReadBuffSize);
    bool lost = false;
    if (ReadCount_ == SIO_PORTLOST && port_.PortOpen) {
        // The burst in progress still ends with OnComm: the owner may take the lost port's
        // last bytes before it hears of the loss.
        lostReason_ = sio_.sio_lastError(port_.PortNo);
        ClosePort();
        lost = true;
    }

    if (ReadCount_ > 0) {
        const int n = std::min(ReadCount_, kReadBuffSize);
        recvCount_ += static_cast<std::uint64_t>(n);
        // A reporting back-end's bytes are handed on as they come and nothing else waits for
        // them: no burst is kept, and no poll has to find its end.
        if (notified_) {
            Received.raise(Bytes(ReadBuff_.begin(), ReadBuff_.begin() + n));
            return lost;
        }
        // RecvBuff holds 20480 bytes; what comes past that is dropped and counted, and the
        // burst still ends with OnComm so the owner takes what was kept.
        const int room = kRecvBuffSize - DataLen_;
        const int kept = std::min(n, room);
        std::copy(ReadBuff_.begin(), ReadBuff_.begin() + kept, RecvBuff_.begin() + DataLen_);
        DataLen_ += kept;
        dropped_ += static_cast<std::uint64_t>(n - kept);
        RecvIdle_ = false;
        LastRecvTick_ = clock_.GetTickCount();
        Received.raise(Bytes(ReadBuff_.begin(), ReadBuff_.begin() + n));
    }
    return lost;
}

void cComm::OnReadable() {
    // A read may itself make the back-end report again (it pulls in what the driver holds):
    // that report is served by the loop here, not by a read inside a read.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    bool lost = false;
    do {
        readAgain_ = false;
        lost = ReadPort() || lost;
    } while (readAgain_ && port_.PortOpen);
    reading_ = false;
    if (lost)
        OnLost.raise();
}

void cComm::PollTick() {
    const bool lost = ReadPort();

    if (!RecvIdle_) {
        // Unsigned difference: right across the wrap of the 32-bit tick count.
        const std::uint32_t elapsed = clock_.GetTickCount() - LastRecvTick_;
        if (elapsed > static_cast<std::uint32_t>(RecvGapMs_)) {
            RecvIdle_ = true;
            OnComm.raise();
        }
    }

    // Last, so that a handler that shows a message finds the object in its final state.
    if (lost)
        OnLost.raise();
}

}  // namespace tqm
