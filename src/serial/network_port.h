#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "rtu/bytes.h"

class QTcpSocket;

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

// One network line with the serial back-end's routine semantics, as the back-end uses it. Only
// NetworkPort implements it; the back-end takes it through a maker (NetworkLineMaker) so that a
// program that opens no network line never loads QtNetwork (its Kerberos, brotli and proxy
// libraries are a tenth of tqm8lk-cli's start): the window links NetworkPort (LinkedNetworkLines
// in tqm8lk_network), tqm8lk-cli loads it as a module on the first network line it opens.
class NetworkLine {
  public:
    // How long a connection may take before the open fails: a gateway on the plant's network
    // answers within milliseconds; a host that never answers must not hold a command for the
    // system's two minutes.
    static constexpr int kConnectTimeoutMs = 3000;

    virtual ~NetworkLine() = default;
    virtual int Open(int connectTimeoutMs) = 0;
    virtual int Read(char* buf, int len) = 0;
    virtual int Wait(long maxMs) = 0;
    virtual int Write(const char* buf, int len, unsigned long timeoutMs) = 0;
    virtual int SetLine(long baud, int mode) = 0;
    virtual long Baud() const = 0;
    virtual bool Notify(const std::function<void()>& onReadable) = 0;
    virtual bool isOpen() const = 0;
    virtual const QString& LastError() const = 0;
    virtual void SetLastError(const QString& why) = 0;
};

// Makes the line for a network device, not yet open; null, with the reason in `why`, where this
// program has no network lines.
using NetworkLineMaker = std::function<std::unique_ptr<NetworkLine>(
    const NetworkAddress& address, const QString& device, QString& why)>;

// One network line with the serial back-end's routine semantics: Open connects within a bounded
// time, Read hands over what has arrived (without an event loop too), a connection that ends
// is reported as a lost port (SIO_PORTLOST) after the bytes received before it. Over Modbus TCP
// each RTU frame written goes out as an ADU and each ADU received comes back as the RTU frame
// of its reply, so the exchange above reads and writes RTU frames either way.
// Its code is in tqm8lk_network (QtNetwork), apart from the parsing above.
class NetworkPort : public NetworkLine {
  public:
    NetworkPort(const NetworkAddress& address, const QString& device);
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    int Open(int connectTimeoutMs) override;
    int Read(char* buf, int len) override;
    // sio_wait: blocks until Read would give bytes (or the connection has ended), or maxMs have
    // passed; 1 or 0.
    int Wait(long maxMs) override;
    int Write(const char* buf, int len, unsigned long timeoutMs) override;
    // The line's rate and framing belong to the server. The first setting after the open is
    // taken as what the server's line runs at (it times the replies); a different one later
    // would have to change the line, which this side cannot.
    int SetLine(long baud, int mode) override;
    long Baud() const override { return baud_; }
    bool Notify(const std::function<void()>& onReadable) override;
    bool isOpen() const override { return socket_ && !lost_; }
    const QString& LastError() const override { return lastError_; }
    void SetLastError(const QString& why) override { lastError_ = why; }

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

// The maker of the program that links NetworkPort (tqm8lk_network).
NetworkLineMaker LinkedNetworkLines();

}  // namespace tqm
