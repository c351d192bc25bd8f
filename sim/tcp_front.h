#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <thread>

#include "module/line_settings.h"
#include "rtu/bytes.h"

namespace tqm {

// The simulator's line reached over the loopback, as a plant reaches an RS-485 line through
// Ethernet: a serial device server in raw mode (RTU bytes passed both ways unchanged) or a
// Modbus TCP gateway (each ADU forwarded to the line as an RTU frame, the reply sent back under
// the request's transaction id; no reply within a second is answered with exception 0x0B,
// target device failed to respond). While a TCP client is connected the front holds the
// simulator's pseudo-terminal open at the module's line settings, as a device server holds its
// serial port, so the module answers only then. One client at a time; it runs on a thread of
// its own and listens on 127.0.0.1 only.
class TcpFront {
  public:
    enum class Kind { RawTcp, ModbusTcp };

    TcpFront(Kind kind, QString device, const LineSettings& line);
    ~TcpFront();
    TcpFront(const TcpFront&) = delete;
    TcpFront& operator=(const TcpFront&) = delete;

    // Listens at `port` (0: one the system picks). False with a reason.
    bool Start(std::uint16_t port, QString& error);
    std::uint16_t Port() const { return port_; }

    // A reply ends at its length where its function code tells it, else at this much silence
    // on the line; past kNoReplyMs without a byte the station is taken as silent.
    static constexpr int kReplySilenceMs = 20;
    static constexpr int kNoReplyMs = 1000;

  private:
    void Run();
    void Serve(int client);
    bool OpenLine();
    void CloseLine();
    // Answers every complete ADU of the stream; false when the connection must end.
    bool ServeModbus(int client, Bytes& stream);
    // The station's reply to one RTU request, empty when none came.
    Bytes Ask(const Bytes& request);

    Kind kind_;
    QString device_;
    LineSettings line_;
    int listener_ = -1;
    int lineFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tqm
