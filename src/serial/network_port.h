#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "rtu/bytes.h"
#include "serial/network_line.h"

class QTcpSocket;

namespace tqm {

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
