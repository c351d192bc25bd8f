#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "exchange/line_learning.h"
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
//
// The line is learned, not assumed. Each answer's turnaround (from the request's end to the
// answer's first byte) is kept per station, and a request without a time-out of its own waits
// for its answer's characters and what that station has shown it needs (LineLearning), never
// more than the ceiling (setCeiling); a station not yet heard from, or one that missed its
// learned time, gets the ceiling. A local echo (an adapter that hears its own transmitter) is
// dropped before any matching: the request's own bytes coming back first, in order, are its
// echo and never its reply (setEchoMode). With the mode Auto the echo is found out: a read's
// echo cannot be its answer, and a write's copy that came while the write was still going out
// can only be its echo; once an echo was seen, the first copy of every request is its echo.
// Until then a write's one copy that came after it went out is taken for its reply (a caller
// that must not be fooled reads first: Session does).
//
// A station seen sending frames by itself may send one of the very shape of an answer (a read
// of one register, protocol 1; of five, protocol 2) just before it: such an answer is taken only
// when no second one follows within the station's turnaround; then the later one is the answer
// and the first an auto-sent frame.
//
// Every wait has an end: a request waits for a quiet line at most its own time-out (the one it
// was given, or the learned one), counted from when it is next to go and the line would have
// been quiet had nothing more come, and then ends TimedOut without going out; a line that never
// goes quiet holds nothing for ever.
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
    // The most a request without a time-out of its own waits (0: kDefaultTimeoutMs).
    void setCeiling(std::uint32_t ms);
    std::uint64_t ceilingUs() const { return ceilingUs_; }
    void setEchoMode(EchoMode mode) { echoMode_ = mode; }
    EchoMode echoMode() const { return echoMode_; }
    // What has been learned of the line and its stations.
    LineTiming timing() const;
    // The time-out a request would get if it went out now (LineLearning::TimeoutUs).
    std::uint64_t LearnedTimeoutUs(const Request& request) const;
    // The quiet before a request goes out: 3.5 characters, at least kMinQuietUs.
    std::uint64_t quietUs() const;
    // The silence that ends bytes making no frame: 3.5 characters, at least the floor.
    std::uint64_t silenceUs() const;

    // Queues a request; `done` gets its one outcome, later or (a failed write) at once. A
    // time-out of 0 means the learned one. Returns an id that Cancel takes.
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
    // When the first byte of the last request's answer was read (its reply, or the bytes that
    // failed to be one), in the clock of Received: behind a latency timer that is when the
    // adapter handed it over, not when it crossed the line. Nullopt when nothing answered, or
    // once the next request has gone out.
    std::optional<std::uint64_t> answerBeganUs() const { return answerBeganUs_; }

    // A request went out; its write failed.
    Event<const Bytes&> Sent;
    Event<const Bytes&> SendFailed;
    // A frame (or a burst of bytes that makes none) ended, with what it turned out to be.
    Event<const Bytes&, FrameRole> FrameReceived;
    Event<const AutoSentFrame&> AutoSent;
    // A request's own bytes came back, and were dropped as its echo.
    Event<const Bytes&> EchoDropped;
    // Every request's outcome, after its own `done`.
    Event<const Request&, const Outcome&> Finished;

  private:
    struct Pending {
        std::uint64_t id = 0;
        Request request;
        Done done;
        std::uint64_t timeoutUs = 0;  // 0: learned when it goes out
        std::uint64_t giveUpUs = std::numeric_limits<std::uint64_t>::max();  // GiveUpAt
    };
    struct Measured {
        std::uint64_t turnaroundUs = 0;
        std::uint64_t heldUs = 0;
        std::uint64_t firstUs = 0;  // when its first byte was read
    };
    // An answer that may be an auto-sent frame of the same shape, held for a second one.
    struct Candidate {
        Bytes frame;
        Reply reply;
        Measured measured;
        std::uint64_t untilUs = 0;
    };
    struct Active : Pending {
        std::uint64_t writtenUs = 0;
        std::uint64_t sendEndUs = 0;
        std::uint64_t deadlineUs = 0;
        bool learned = false;  // its time-out came from what the station showed
        Bytes sent;            // its bytes, as they would come back as its echo
        bool echoCame = false;
        std::optional<Bytes> unexpected;  // a whole frame that answered something else
        std::optional<Candidate> candidate;
    };

    void Process();
    void TakeByte(std::uint8_t b, std::uint64_t atUs);
    // Holds a byte that may be the request's echo; true when it was taken so.
    bool TakeEcho(std::uint8_t b, std::uint64_t atUs);
    // The bytes held as a possible echo are the line's after all: they are taken as such.
    void ReleaseEcho();
    // Ends the request next to go when it has waited its time-out for a quiet line.
    bool EndWaitForQuiet();
    std::uint64_t QuietWaitEndsUs() const;
    // When the line has been quiet long enough for a request, if nothing more comes.
    std::uint64_t QuietAtUs() const;
    // The turnaround and hold of the answer at rx_[replyAt, replyAt + len).
    Measured Measure(std::size_t replyAt, std::size_t len) const;
    bool MayBeAutoSent(const Bytes& frame) const;
    void TakeCandidate();
    std::uint64_t MinimumUs(std::size_t replyLength) const;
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
    std::uint64_t ceilingUs_ = std::uint64_t(kDefaultTimeoutMs) * 1000;
    LineLearning learning_;
    std::set<std::uint8_t> autoSenders_;  // stations seen sending frames by themselves

    EchoMode echoMode_ = EchoMode::Auto;
    LineTiming::Echo echoSeen_ = LineTiming::Echo::Unknown;
    std::size_t echoesDropped_ = 0;
    Bytes echoFrame_;  // the request on the line, while its echo may come
    Bytes echoHeld_;
    std::vector<std::uint64_t> echoHeldAt_;
    std::uint64_t now_ = 0;
    std::uint64_t nextId_ = 0;

    std::deque<Pending> queue_;
    std::optional<Active> active_;

    // The burst being received, each byte with the time it was read.
    Bytes rx_;
    std::vector<std::uint64_t> rxAt_;
    std::uint64_t lastByteUs_ = 0;
    std::uint64_t lastSendEndUs_ = 0;
    // Since when the request next to go has waited for the line (max: none waits).
    std::uint64_t quietWaitFromUs_ = std::numeric_limits<std::uint64_t>::max();
    bool heardAnything_ = false;
    std::optional<std::uint64_t> answerBeganUs_;

    // Bytes handed in while a handler of ours runs (a modal box lets the window's events in):
    // they wait here so the stream stays in order.
    Bytes inbox_;
    std::vector<std::uint64_t> inboxAt_;
    bool processing_ = false;
};

}  // namespace tqm
