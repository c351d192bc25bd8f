#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "rtu/bytes.h"

namespace tqm {

// A line reached over the network, named like a device: "tcp://HOST:PORT" is a serial device
// server in raw mode (RTU frames over the TCP stream, as ser2net or a Moxa NPort pass them),
// "mbtcp://HOST:PORT" a Modbus TCP gateway in front of the RTU line.
struct NetworkAddress {
    enum class Kind { RawTcp, ModbusTcp };
    Kind kind = Kind::RawTcp;
    QString host;
    quint16 port = 0;
};

// True when the device names the network (tcp:// or mbtcp://), well formed or not.
bool IsNetworkDevice(const QString& device);
// The address of a network device; nullopt with the reason for a malformed one.
std::optional<NetworkAddress> ParseNetworkDevice(const QString& device, QString& why);

// One network line with the serial back-end's routine semantics: Open connects within a bounded
// time, Read hands over what has arrived (without an event loop too), a connection that ends
// is reported as a lost port (SIO_PORTLOST) after the bytes received before it. Over Modbus TCP
// each RTU frame written goes out as an ADU and each ADU received comes back as the RTU frame
// of its reply, so the exchange above reads and writes RTU frames either way.
class NetworkPort {
  public:
    // How long a connection may take before the open fails: a gateway on the plant's network
    // answers within milliseconds; a host that never answers must not hold a command for the
    // system's two minutes.
    static constexpr int kConnectTimeoutMs = 3000;

    NetworkPort(const NetworkAddress& address, const QString& device);
    ~NetworkPort();
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    int Open(int connectTimeoutMs = kConnectTimeoutMs);
    int Read(char* buf, int len);
    // sio_wait: blocks until Read would give bytes (or the connection has ended), or maxMs have
    // passed; 1 or 0.
    int Wait(long maxMs);
    int Write(const char* buf, int len, unsigned long timeoutMs);
    // The line's rate and framing belong to the server. The first setting after the open is
    // taken as what the server's line runs at (it times the replies); a different one later
    // would have to change the line, which this side cannot.
    int SetLine(long baud, int mode);
    long Baud() const { return baud_; }
    bool Notify(const std::function<void()>& onReadable);
    bool isOpen() const { return socket_ && !lost_; }
    const QString& LastError() const { return lastError_; }
    void SetLastError(const QString& why) { lastError_ = why; }

  private:
    void PullArrivals();
    void TakeAdus();
    void MarkLost(const QString& why);
    static std::int64_t NowUs();
    // True while what arrived may not yet be handed over (see Write).
    bool HoldBack();
    static constexpr std::int64_t kHoldMarginUs = 500;

    NetworkAddress address_;
    QString device_;
    std::unique_ptr<QTcpSocket> socket_;
    bool lost_ = false;
    QString lastError_;
    QByteArray received_;  // bytes for the reader (RTU frames)
    Bytes stream_;         // Modbus TCP: the ADU stream as it arrives
    std::uint16_t nextTransaction_ = 1;
    std::optional<std::uint16_t> awaited_;  // transaction id of the request on the line
    std::int64_t heldUntilUs_ = 0;
    long baud_ = 0;
    int mode_ = -1;
    std::function<void()> notify_;
    std::unique_ptr<QTimer> lossNotice_;
};

}  // namespace tqm
