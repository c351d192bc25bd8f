#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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

}  // namespace tqm
