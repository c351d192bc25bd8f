#pragma once

#include <QString>
#include <cstdint>

#include "cli/line_clock.h"
#include "module/line_settings.h"
#include "module/request.h"
#include "serial/pcomm.h"

namespace tqm {

// One port of the command line: a request out, its reply in. Unlike the window (50 ms polls,
// 100 ms of silence, then 300 ms), a reply ends as soon as it has its expected length, or an
// exception reply's, or after 3.5 characters of silence (at least 20 ms, see SilenceUs) once
// bytes have come; no byte within the response time-out is no reply.
class Link {
  public:
    Link(PComm& serial, LineClock& clock) : serial_(serial), clock_(clock) {}
    ~Link() { Close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Opens the port at the line settings; false with the reason in `why`.
    bool Open(int port, const LineSettings& line, QString& why);
    // Changes the line settings of the open port.
    bool SetLine(const LineSettings& line, QString& why);
    void Close();
    bool IsOpen() const { return port_ != 0; }
    const LineSettings& Line() const { return line_; }

    struct Result {
        enum class Outcome { Answered, NoReply, PortLost, WriteFailed };
        Outcome outcome = Outcome::NoReply;
        Bytes frame;  // what came, complete or not
        Reply reply;  // parsed when answered
    };
    // Sends the request and waits for its reply at most timeoutMs after the request has gone
    // out (the request's own time on the wire is added).
    Result Exchange(const Request& request, std::uint32_t timeoutMs);
    // Collects one burst of bytes (a frame the module sends by itself): returns when bytes came
    // and then 3.5 characters passed in silence, or after waitMs with what has come (maybe
    // nothing). `lost` tells a port that went away.
    Bytes Listen(std::uint32_t waitMs, bool& lost);
    // Drops whatever the port holds (a late reply of an earlier request).
    void Drain();

    // Microseconds one character takes on the line, and the silence that ends a frame.
    std::uint64_t CharUs() const;
    std::uint64_t SilenceUs() const;
    static constexpr std::uint64_t kMinSilenceUs = 20000;

  private:
    bool Apply(const LineSettings& line, QString& why);
    // Reads what has arrived into `into`; false when the port is gone.
    bool Pull(Bytes& into);

    PComm& serial_;
    LineClock& clock_;
    int port_ = 0;
    LineSettings line_;
};

}  // namespace tqm
