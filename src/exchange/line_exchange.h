#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "exchange/outcome.h"
#include "module/auto_sent.h"
#include "module/request.h"
#include "rtu/bytes.h"
#include "serial/event.h"

namespace tqm {

// The exchanges on one serial line, without any I/O of its own: requests wait in a queue and
// go out one at a time, and every byte received is either part of the answer to the request on
// the line, an auto-sent frame of the module, or something nobody asked for.
//
// The owner feeds it what arrives (Received) and the passing of time (Advance), both with the
// time in microseconds of a clock that never goes back, and arms a timer for NextDeadlineUs().
// It writes through the function it was given. The window drives it from the port's
// notification and a window timer, the command line from a loop that reads and waits.
//
// A reply counts only when it began after the request finished going out (the request's own
// characters on the wire), comes from the addressed station (any station for a broadcast),
// carries the request's function or its exception, has the expected length and a good CRC. It
// is complete at that length. Bytes that never make a frame end at a silence of 3.5 characters,
// and never less than the floor the system's delivery needs (setLine); bytes after a request
// that are still shorter than its answer wait for the rest until its time-out.
class LineExchange {
  public:
    using Done = std::function<void(const Outcome&)>;
    // Writes a frame; true when every byte went out.
    using Transmit = std::function<bool(const Bytes&)>;

    // What a received frame turned out to be, for the monitor.
    enum class FrameRole {
        Reply,     // the answer to the request on the line (values or exception)
        Failed,    // bytes after a request that make no good frame (a CRC error, noise)
        AutoSent,  // a frame the module sent by itself
        Unasked,   // anything else: a frame for another station, a late answer, noise
    };

    // Modbus RTU frames are at most 256 bytes; a line that never stops talking ends there.
    static constexpr std::size_t kMaxFrame = 256;
    static constexpr std::uint32_t kDefaultTimeoutMs = 1000;
    // 3.5 characters at 19200 baud: Modbus fixes the gaps of faster lines at this.
    static constexpr std::uint64_t kMinQuietUs = 1750;

    explicit LineExchange(Transmit transmit);
    LineExchange(const LineExchange&) = delete;
    LineExchange& operator=(const LineExchange&) = delete;

    // The line's character time in microseconds, and the least silence that ends bytes that make
    // no frame (a pseudo-terminal or USB adapter delivers one frame in pieces, with gaps set by
    // the system rather than the line).
    void setLine(std::uint64_t charUs, std::uint64_t silenceFloorUs);
    std::uint64_t charUs() const { return charUs_; }
    // The quiet before a request goes out: 3.5 characters, at least kMinQuietUs.
    std::uint64_t quietUs() const;
    // The silence that ends bytes making no frame: 3.5 characters, at least the floor.
    std::uint64_t silenceUs() const;

    // Queues a request; `done` gets its one outcome, later or (a failed write) at once. A
    // time-out of 0 means the default. Returns an id that Cancel takes.
    std::uint64_t Submit(const Request& request, Done done, std::uint64_t nowUs,
                         std::uint32_t timeoutMs = 0);
    // Bytes read from the port at nowUs.
    void Received(const Bytes& bytes, std::uint64_t nowUs);
    // Time has come to nowUs: ends a burst at its silence, a request at its time-out, sends the
    // next request once the line has been quiet.
    void Advance(std::uint64_t nowUs);
    // When Advance should next be called; UINT64_MAX when nothing waits for time.
    std::uint64_t NextDeadlineUs() const;
    // Every request, on the line or queued, ends with `why` (PortLost, Cancelled); what was
    // received is dropped.
    void Reset(Outcome::Kind why);
    // Removes a queued request that has not gone out; false when it is on the line or done.
    bool Cancel(std::uint64_t id);
    // The request ends with TimedOut at atUs at the latest, queued or on the line, whatever the
    // line brings meanwhile (bytes that keep coming hold a reply's end, traffic holds the quiet
    // a send waits for). An earlier limit stands. False when the request is done.
    bool GiveUpAt(std::uint64_t id, std::uint64_t atUs);

    bool idle() const { return !active_ && queue_.empty(); }
    std::size_t pending() const { return queue_.size() + (active_ ? 1 : 0); }
    // The request on the line, if one is.
    const Request* onLine() const { return active_ ? &active_->request : nullptr; }

    // A request went out; its write failed.
    Event<const Bytes&> Sent;
    Event<const Bytes&> SendFailed;
    // A frame (or a burst of bytes that makes none) ended, with what it turned out to be.
    Event<const Bytes&, FrameRole> FrameReceived;
    Event<const AutoSentFrame&> AutoSent;
    // Every request's outcome, after its own `done`.
    Event<const Request&, const Outcome&> Finished;

  private:
    struct Pending {
        std::uint64_t id = 0;
        Request request;
        Done done;
        std::uint64_t timeoutUs = 0;
        std::uint64_t giveUpUs = std::numeric_limits<std::uint64_t>::max();  // GiveUpAt
    };
    struct Active : Pending {
        std::uint64_t sendEndUs = 0;
        std::uint64_t deadlineUs = 0;
        std::optional<Bytes> unexpected;  // a whole frame that answered something else
    };

    void Process();
    void TakeByte(std::uint8_t b, std::uint64_t atUs);
    bool TakeReply();
    bool TakeAutoSent();
    // The burst began after the request went out (it may be its answer as a whole), or has
    // bytes from after it (the answer may be at its end, or spoilt in it).
    bool BurstAnswersActive() const;
    bool BurstReachesActive() const;
    // When the burst being received ends if no more bytes come.
    std::uint64_t BurstEndsAtUs() const;
    void EndBurst();
    void Cut(std::size_t n);
    void Finish(const Outcome& outcome);
    // Ends the requests whose GiveUpAt has come; true when one did.
    bool GiveUp();
    void TrySend();

    Transmit transmit_;
    std::uint64_t charUs_ = 1042;  // 9600 baud, 10 bits a character
    std::uint64_t silenceFloorUs_ = 20000;
    std::uint64_t timeoutUs_ = std::uint64_t(kDefaultTimeoutMs) * 1000;
    std::uint64_t now_ = 0;
    std::uint64_t nextId_ = 0;

    std::deque<Pending> queue_;
    std::optional<Active> active_;

    // The burst being received, each byte with the time it was read.
    Bytes rx_;
    std::vector<std::uint64_t> rxAt_;
    std::uint64_t lastByteUs_ = 0;
    std::uint64_t lastSendEndUs_ = 0;
    bool heardAnything_ = false;

    // Bytes handed in while a handler of ours runs (a modal box lets the window's events in):
    // they wait here so the stream stays in order.
    Bytes inbox_;
    std::vector<std::uint64_t> inboxAt_;
    bool processing_ = false;
};

}  // namespace tqm
