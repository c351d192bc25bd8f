#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "cli/line_clock.h"
#include "exchange/line_exchange.h"
#include "exchange/outcome.h"
#include "module/auto_sent.h"
#include "module/line_settings.h"
#include "module/request.h"
#include "serial/event.h"
#include "serial/pcomm.h"

namespace tqm {

// One port of the command line, with the exchange core of its line: a loop reads the port,
// hands the core what came and the time, and blocks on the port (sio_wait) until a byte comes
// or the core's next deadline, as libmodbus does with select; a back-end that cannot wait is
// looked at in short sleeps instead. A request goes out after 3.5 characters of quiet; its reply
// counts only when it began after the request went out, comes from the addressed station with
// the request's function (or its exception), the expected length and a good CRC, and ends as
// soon as it has that length. Frames the module sends by itself are raised on AutoSent; only one
// shaped exactly like the reply, arriving before it, cannot be told from it (Session::ReadValues
// reads so that none is). Unlike the window (50 ms polls, 100 ms of silence, then 300 ms)
// nothing waits longer than the line needs.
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
    bool isOpen() const { return port_ != 0; }
    const LineSettings& Line() const { return line_; }

    // The most a request waits for its answer when it is given no time-out of its own: the
    // exchange core learns each station's time within it (LineExchange). Kept across Open.
    void setCeiling(std::uint32_t ms);
    std::uint32_t ceilingMs() const { return ceilingMs_; }
    // Whether the adapter echoes (LineExchange::setEchoMode). Kept across Open.
    void setEchoMode(EchoMode mode);
    // What the core has learned of the line since the port was opened.
    LineTiming Timing() const;
    // Asked while a request or a listen waits (each wait is at most half a second long): once
    // it says yes, the request ends Cancelled and a listen returns, so a command stops soon on
    // a line that never lets its request out. Kept across Open.
    void setInterrupted(std::function<bool()> asked) { interrupted_ = std::move(asked); }
    bool interrupted() const { return interrupted_ && interrupted_(); }

    // Sends the request once the line is quiet and waits for its outcome: the reply, or its
    // failure (no reply timeoutMs after the request has gone out, or the learned time within
    // the ceiling when timeoutMs is 0; a CRC error, only frames that answer something else, a
    // write that failed, the port lost). A line that stays busy for that time sends nothing. With a
    // cap, it ends timed out capMs after the call at the latest, whatever the line does (a line
    // that never goes quiet would hold it for ever).
    Outcome Exchange(const Request& request, std::uint32_t timeoutMs, std::uint32_t capMs = 0);
    // Drives the line for up to waitUs, returning early once a frame the module sent by itself
    // has been raised on AutoSent, or once interrupted. False when the port went away.
    bool Listen(std::uint64_t waitUs);

    // When the last request was written to the port (the clock's microseconds).
    std::uint64_t LastSentUs() const { return sentUs_; }
    // How long after that write the first byte of its answer was read (LineExchange::
    // answerBeganUs); nullopt when nothing answered it.
    std::optional<std::uint64_t> FirstByteAfterSentUs() const;
    // Frames, or bursts of bytes that made none, heard since the port was opened that answered
    // no request: a late answer, garbled bytes, noise, a module's own frame (an echo dropped is
    // none of them). A probe that heard any knows something is on the line.
    std::size_t UnaskedHeard() const { return unaskedHeard_; }

    // Every frame the module sends by itself, heard while the link drives the line.
    Event<const AutoSentFrame&> AutoSent;
    // The exchange's own, while the link drives the line: each frame received with what it
    // turned out to be, and each request's echo dropped (LineExchange).
    Event<const Bytes&, LineExchange::FrameRole> FrameReceived;
    Event<const Bytes&> EchoDropped;

    // Microseconds one character takes on the line, and the least silence that ends bytes that
    // make no frame.
    std::uint64_t CharUs() const;
    static constexpr std::uint64_t kMinSilenceUs = 20000;

  private:
    bool Apply(const LineSettings& line, QString& why);
    // Reads what has arrived into `into`; false when the port is gone.
    bool Pull(Bytes& into);
    void Drain();
    // Hands the core what the port has and the time; false when the port is gone (every request
    // then ends as PortLost).
    bool Pump();
    // Waits on the port until a byte comes, the core's next deadline or `limitUs`.
    void WaitUntilDue(std::uint64_t limitUs);
    bool Transmit(const Bytes& frame);

    PComm& serial_;
    LineClock& clock_;
    int port_ = 0;
    LineSettings line_;
    std::unique_ptr<LineExchange> exchange_;
    bool writeLost_ = false;  // the last write found the port gone
    std::uint64_t autoSentHeard_ = 0;
    std::size_t unaskedHeard_ = 0;
    std::uint64_t sentUs_ = 0;
    std::uint32_t ceilingMs_ = LineExchange::kDefaultTimeoutMs;
    EchoMode echoMode_ = EchoMode::Auto;
    std::function<bool()> interrupted_;
};

// For as long as it lives, what the line shows besides the answers: each echo the exchange
// dropped and each frame nobody asked for, counted by a command's statistics (watch, survey).
class LineEventsWatch {
  public:
    LineEventsWatch(Link& link, std::function<void()> echo, std::function<void()> unasked);
    ~LineEventsWatch();
    LineEventsWatch(const LineEventsWatch&) = delete;
    LineEventsWatch& operator=(const LineEventsWatch&) = delete;

  private:
    Link& link_;
    int echo_;
    int frame_;
};

}  // namespace tqm
