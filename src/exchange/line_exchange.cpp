#include "exchange/line_exchange.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

Outcome FromReply(const Reply& r, const Bytes& frame) {
    Outcome o;
    o.frame = frame;
    o.station = r.station;
    if (r.kind == Reply::Kind::Exception) {
        o.kind = Outcome::Kind::Exception;
        o.exception = r.exception;
    } else {
        o.kind = Outcome::Kind::Values;
        o.values = r.values;
        o.value = r.values.empty() ? 0 : r.values.front();
    }
    return o;
}

bool GoodCrc(const Bytes& frame) {
    return frame.size() >= 4 && frame.size() <= LineExchange::kMaxFrame &&
           CheckCRC(frame, static_cast<std::int16_t>(frame.size()));
}

}  // namespace

LineExchange::LineExchange(Transmit transmit) : transmit_(std::move(transmit)) {}

void LineExchange::setLine(std::uint64_t charUs, std::uint64_t silenceFloorUs) {
    charUs_ = std::max<std::uint64_t>(charUs, 1);
    silenceFloorUs_ = silenceFloorUs;
}

void LineExchange::setCeiling(std::uint32_t ms) {
    ceilingUs_ = std::uint64_t(ms == 0 ? kDefaultTimeoutMs : ms) * 1000;
}

std::uint64_t LineExchange::MinimumUs(std::size_t replyLength) const {
    // The answer's own characters and the silence that would end it: no module answers faster.
    return charUs_ * replyLength + silenceUs();
}

std::uint64_t LineExchange::LearnedTimeoutUs(const Request& request) const {
    const std::size_t len = ExpectedReplyLength(request);
    return learning_.TimeoutUs(request.station, charUs_ * len, MinimumUs(len), ceilingUs_);
}

LineTiming LineExchange::timing() const {
    LineTiming t;
    t.echoMode = echoMode_;
    t.echo = echoSeen_;
    t.echoesDropped = echoesDropped_;
    t.ceilingUs = ceilingUs_;
    const std::size_t len = ExpectedReplyLength(ReadRequest(1, 0));
    t.stations = learning_.Stations(charUs_ * len, MinimumUs(len), ceilingUs_);
    return t;
}

std::uint64_t LineExchange::quietUs() const {
    return std::max(charUs_ * 7 / 2, kMinQuietUs);
}

std::uint64_t LineExchange::silenceUs() const {
    return std::max(charUs_ * 7 / 2, silenceFloorUs_);
}

std::uint64_t LineExchange::Submit(const Request& request, Done done, std::uint64_t nowUs,
                                   std::uint32_t timeoutMs) {
    const std::uint64_t id = ++nextId_;
    const std::uint64_t timeoutUs = static_cast<std::uint64_t>(timeoutMs) * 1000;
    queue_.push_back(Pending{id, request, std::move(done), timeoutUs});
    Advance(nowUs);
    return id;
}

void LineExchange::Received(const Bytes& bytes, std::uint64_t nowUs) {
    now_ = std::max(now_, nowUs);
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    inboxAt_.insert(inboxAt_.end(), bytes.size(), now_);
    Process();
}

void LineExchange::Advance(std::uint64_t nowUs) {
    now_ = std::max(now_, nowUs);
    Process();
}

void LineExchange::Process() {
    // A handler below may open a modal box whose events feed us again: those calls only leave
    // their bytes and time here, and this loop takes them in order.
    if (processing_)
        return;
    processing_ = true;
    for (bool moved = true; moved;) {
        moved = false;
        while (!inbox_.empty()) {
            const std::uint8_t b = inbox_.front();
            const std::uint64_t at = inboxAt_.front();
            inbox_.erase(inbox_.begin());
            inboxAt_.erase(inboxAt_.begin());
            TakeByte(b, at);
            moved = true;
        }
        if (!rx_.empty() && now_ >= BurstEndsAtUs()) {
            EndBurst();
            moved = true;
        }
        if (active_ && active_->candidate && now_ >= active_->candidate->untilUs) {
            TakeCandidate();
            moved = true;
        }
        // A burst with bytes after the request may still become its reply: it ends first.
        if (active_ && !active_->candidate && now_ >= active_->deadlineUs &&
            !BurstReachesActive()) {
            // A station that missed the time it had shown it needs is asked at the ceiling
            // next: it may have become slower.
            if (active_->learned)
                learning_.Forget(active_->request.station);
            Outcome o;
            if (active_->unexpected) {
                o.kind = Outcome::Kind::Unexpected;
                o.frame = *active_->unexpected;
            }
            Finish(o);
            moved = true;
        }
        if (inbox_.empty() && GiveUp())
            moved = true;
        if (inbox_.empty() && EndWaitForQuiet())
            moved = true;
        // Bytes a handler handed in are taken first: the line is not quiet while they wait.
        if (inbox_.empty())
            TrySend();
        moved = moved || !inbox_.empty();
    }
    processing_ = false;
}

void LineExchange::TakeByte(std::uint8_t b, std::uint64_t atUs) {
    if (TakeEcho(b, atUs))
        return;
    rx_.push_back(b);
    rxAt_.push_back(atUs);
    lastByteUs_ = atUs;
    heardAnything_ = true;
    if (TakeReply() || TakeAutoSent())
        return;
    if (rx_.size() >= kMaxFrame)
        EndBurst();
}

bool LineExchange::TakeEcho(std::uint8_t b, std::uint64_t atUs) {
    // An echo comes first, in order, from the write on; anything else ends the expectation.
    if (echoFrame_.empty() || !active_ || !rx_.empty() || atUs < active_->writtenUs)
        return false;
    if (b != echoFrame_[echoHeld_.size()]) {
        ReleaseEcho();
        return false;
    }
    echoHeld_.push_back(b);
    echoHeldAt_.push_back(atUs);
    lastByteUs_ = atUs;
    heardAnything_ = true;
    if (echoHeld_.size() < echoFrame_.size())
        return true;
    const Request& q = active_->request;
    const bool couldBeReply = echoHeld_.size() == ExpectedReplyLength(q) &&
                              ParseReply(q, echoHeld_).kind != Reply::Kind::Invalid;
    const bool echo = echoMode_ == EchoMode::On || echoSeen_ == LineTiming::Echo::Seen ||
                      !couldBeReply || echoHeldAt_.front() < active_->sendEndUs;
    if (!echo) {
        // Auto, nothing known yet: a write's copy that came after the write went out.
        ReleaseEcho();
        return true;
    }
    echoSeen_ = LineTiming::Echo::Seen;
    ++echoesDropped_;
    active_->echoCame = true;
    const Bytes frame = echoFrame_;
    echoFrame_.clear();
    echoHeld_.clear();
    echoHeldAt_.clear();
    EchoDropped.raise(frame);
    return true;
}

void LineExchange::ReleaseEcho() {
    echoFrame_.clear();
    Bytes held;
    std::vector<std::uint64_t> at;
    held.swap(echoHeld_);
    at.swap(echoHeldAt_);
    for (std::size_t i = 0; i < held.size(); ++i)
        TakeByte(held[i], at[i]);
}

LineExchange::Measured LineExchange::Measure(std::size_t replyAt, std::size_t len) const {
    // The first byte is in once its own character has passed: the turnaround is before that.
    const std::uint64_t firstUs = rxAt_[replyAt];
    const std::uint64_t startsAfter = active_->sendEndUs + charUs_;
    const std::uint64_t turnaroundUs = firstUs > startsAfter ? firstUs - startsAfter : 0;
    // Bytes handed over at one instant were held back: all but the last by their characters.
    std::size_t run = 1;
    std::size_t longest = 1;
    for (std::size_t i = replyAt + 1; i < replyAt + len; ++i) {
        run = rxAt_[i] == rxAt_[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return Measured{turnaroundUs, (longest - 1) * charUs_, firstUs};
}

bool LineExchange::BurstAnswersActive() const {
    return active_ && !rxAt_.empty() && rxAt_.front() >= active_->sendEndUs;
}

bool LineExchange::BurstReachesActive() const {
    return active_ && !rxAt_.empty() && rxAt_.back() >= active_->sendEndUs;
}

std::uint64_t LineExchange::BurstEndsAtUs() const {
    const std::uint64_t silent = lastByteUs_ + silenceUs();
    // Bytes that may yet become the answer wait for the rest until the request's time-out: a
    // slow converter or a radio link leaves gaps inside one reply far longer than any silence
    // a frame's end is told by. Once they are as long as the answer, silence ends them.
    if (BurstReachesActive() && rx_.size() < ExpectedReplyLength(active_->request))
        return std::max(silent, active_->deadlineUs);
    return silent;
}

bool LineExchange::TakeReply() {
    if (!BurstReachesActive())
        return false;
    const Request& q = active_->request;
    // The reply is looked for at the end of what came: bytes before it (noise on the line, a
    // frame for another station, even one that began while the request went out) are cut off
    // as such, and the reply still counts if it began after the request.
    for (const std::size_t len : {ExpectedReplyLength(q), kExceptionReplyLength}) {
        if (rx_.size() < len || rxAt_[rx_.size() - len] < active_->sendEndUs)
            continue;
        const auto begin = rx_.end() - static_cast<std::ptrdiff_t>(len);
        const Bytes window(begin, rx_.end());
        const Reply r = ParseReply(q, window);
        if (r.kind == Reply::Kind::Invalid)
            continue;
        const std::size_t before = rx_.size() - len;
        const Measured m = Measure(before, len);
        // An answer unlike the request that came without its echo before it: this adapter
        // echoes nothing. (A write's answer is its copy, which tells nothing.)
        if (echoMode_ == EchoMode::Auto && echoSeen_ == LineTiming::Echo::Unknown &&
            !active_->echoCame && window != active_->sent)
            echoSeen_ = LineTiming::Echo::NotSeen;
        if (before > 0) {
            const Bytes noise(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(before));
            Cut(before);
            FrameReceived.raise(noise, GoodCrc(noise) ? FrameRole::Unasked : FrameRole::Failed);
        }
        Cut(len);
        if (active_->candidate) {
            // A second answer within the hold: the first was the module's own frame.
            const Bytes first = active_->candidate->frame;
            active_->candidate.reset();
            FrameReceived.raise(first, FrameRole::AutoSent);
            AutoSent.raise(*AutoSentAtStart(first));
        } else if (MayBeAutoSent(window)) {
            // The module sends frames of this very shape by itself: one that came just before
            // the answer would pass for it. Taken only when no second one follows.
            const std::uint64_t waitUs =
                std::max(learning_.WorstUs(q.station), m.turnaroundUs) + m.heldUs + quietUs();
            active_->candidate = Candidate{window, r, m, now_ + waitUs};
            return true;
        }
        learning_.Record(q.station, m.turnaroundUs, m.heldUs);
        answerBeganUs_ = m.firstUs;
        FrameReceived.raise(window, FrameRole::Reply);
        Finish(FromReply(r, window));
        return true;
    }
    return false;
}

bool LineExchange::MayBeAutoSent(const Bytes& frame) const {
    const std::optional<AutoSentFrame> a = AutoSentAtStart(frame);
    return a && a->length == frame.size() && autoSenders_.count(a->station) > 0;
}

void LineExchange::TakeCandidate() {
    Candidate c = std::move(*active_->candidate);
    active_->candidate.reset();
    learning_.Record(active_->request.station, c.measured.turnaroundUs, c.measured.heldUs);
    answerBeganUs_ = c.measured.firstUs;
    FrameReceived.raise(c.frame, FrameRole::Reply);
    Finish(FromReply(c.reply, c.frame));
}

bool LineExchange::TakeAutoSent() {
    const std::optional<AutoSentFrame> a = AutoSentAtStart(rx_);
    if (!a || a->length != rx_.size())
        return false;
    const Bytes frame = rx_;
    // After a request, only another station sends a frame of this shape that is not the
    // answer: should no answer come, that is what the request met.
    if (BurstAnswersActive())
        active_->unexpected = frame;
    autoSenders_.insert(a->station);
    Cut(frame.size());
    FrameReceived.raise(frame, FrameRole::AutoSent);
    AutoSent.raise(*a);
    return true;
}

void LineExchange::EndBurst() {
    const bool answers = BurstAnswersActive();
    const bool reaches = BurstReachesActive();
    const Bytes frame = rx_;
    // The bytes' own first after the request went out: where a failed answer began.
    const auto after = std::find_if(rxAt_.begin(), rxAt_.end(), [this](std::uint64_t at) {
        return active_ && at >= active_->sendEndUs;
    });
    const std::optional<std::uint64_t> beganUs =
        after != rxAt_.end() ? std::optional<std::uint64_t>(*after) : std::nullopt;
    Cut(rx_.size());
    if (!reaches) {
        FrameReceived.raise(frame, FrameRole::Unasked);
        return;
    }
    // A whole frame that is not the answer (another station's, another function's) leaves the
    // request waiting for its own; bytes that make no frame are its reply gone wrong, also when
    // they began while the request went out (the reply collided with another transmitter).
    if (GoodCrc(frame)) {
        if (answers)
            active_->unexpected = frame;
        FrameReceived.raise(frame, FrameRole::Unasked);
        return;
    }
    FrameReceived.raise(frame, FrameRole::Failed);
    if (active_->candidate)
        return;  // the answer held stands
    Outcome o;
    o.kind = Outcome::Kind::CrcError;
    o.frame = frame;
    answerBeganUs_ = beganUs;
    Finish(o);
}

void LineExchange::Cut(std::size_t n) {
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    rxAt_.erase(rxAt_.begin(), rxAt_.begin() + static_cast<std::ptrdiff_t>(n));
}

void LineExchange::Finish(const Outcome& outcome) {
    Active a = std::move(*active_);
    active_.reset();
    // What was held as a possible echo is the line's: it is taken next, in its order.
    echoFrame_.clear();
    inbox_.insert(inbox_.begin(), echoHeld_.begin(), echoHeld_.end());
    inboxAt_.insert(inboxAt_.begin(), echoHeldAt_.begin(), echoHeldAt_.end());
    echoHeld_.clear();
    echoHeldAt_.clear();
    if (a.done)
        a.done(outcome);
    Finished.raise(a.request, outcome);
}

bool LineExchange::GiveUp() {
    if (active_ && active_->candidate && now_ >= active_->giveUpUs) {
        TakeCandidate();
        return true;
    }
    if (active_ && now_ >= active_->giveUpUs) {
        // What has come so far is shown, and judged, as the frame it makes: bytes that make none
        // fail the request as they would at their silence.
        if (!rx_.empty())
            EndBurst();
        if (!active_)
            return true;
        Outcome o;
        if (active_->unexpected) {
            o.kind = Outcome::Kind::Unexpected;
            o.frame = *active_->unexpected;
        }
        Finish(o);
        return true;
    }
    const auto due = std::find_if(queue_.begin(), queue_.end(),
                                  [this](const Pending& p) { return now_ >= p.giveUpUs; });
    if (due == queue_.end())
        return false;
    Pending p = std::move(*due);
    queue_.erase(due);
    const Outcome o;  // TimedOut: it never went out
    if (p.done)
        p.done(o);
    Finished.raise(p.request, o);
    return true;
}

std::uint64_t LineExchange::QuietAtUs() const {
    if (!heardAnything_ && lastSendEndUs_ == 0)
        return 0;
    return std::max(heardAnything_ ? lastByteUs_ : 0, lastSendEndUs_) + quietUs();
}

std::uint64_t LineExchange::QuietWaitEndsUs() const {
    if (active_ || queue_.empty() || quietWaitFromUs_ == kNever)
        return kNever;
    const Pending& p = queue_.front();
    return quietWaitFromUs_ + (p.timeoutUs != 0 ? p.timeoutUs : LearnedTimeoutUs(p.request));
}

bool LineExchange::EndWaitForQuiet() {
    if (active_ || queue_.empty()) {
        quietWaitFromUs_ = kNever;
        return false;
    }
    if (quietWaitFromUs_ == kNever) {
        // Counted from when the line would be quiet if nothing more came.
        quietWaitFromUs_ = std::max(now_, QuietAtUs());
        return false;
    }
    if (now_ < QuietWaitEndsUs())
        return false;
    Pending p = std::move(queue_.front());
    queue_.pop_front();
    quietWaitFromUs_ = std::max(now_, QuietAtUs());  // the next one's wait begins
    const Outcome o;  // TimedOut: the line was never quiet enough to send it
    if (p.done)
        p.done(o);
    Finished.raise(p.request, o);
    return true;
}

bool LineExchange::GiveUpAt(std::uint64_t id, std::uint64_t atUs) {
    Pending* p = nullptr;
    if (active_ && active_->id == id)
        p = &*active_;
    for (Pending& q : queue_) {
        if (q.id == id)
            p = &q;
    }
    if (p == nullptr)
        return false;
    p->giveUpUs = std::min(p->giveUpUs, atUs);
    return true;
}

void LineExchange::TrySend() {
    while (!active_ && !queue_.empty() && rx_.empty()) {
        if (now_ < QuietAtUs())
            return;
        Pending p = std::move(queue_.front());
        queue_.pop_front();
        quietWaitFromUs_ = kNever;
        const Bytes frame = Frame(p.request);
        if (!transmit_ || !transmit_(frame)) {
            SendFailed.raise(frame);
            Outcome o;
            o.kind = Outcome::Kind::WriteFailed;
            if (p.done)
                p.done(o);
            Finished.raise(p.request, o);
            continue;
        }
        Active a;
        static_cast<Pending&>(a) = std::move(p);
        if (a.timeoutUs == 0) {
            a.learned = learning_.Heard(a.request.station);
            a.timeoutUs = LearnedTimeoutUs(a.request);
        }
        // The write hands the bytes over; they are on the wire for their characters' time.
        a.writtenUs = now_;
        a.sent = frame;
        a.sendEndUs = now_ + charUs_ * frame.size();
        a.deadlineUs = a.sendEndUs + a.timeoutUs;
        lastSendEndUs_ = a.sendEndUs;
        answerBeganUs_.reset();
        active_ = std::move(a);
        const bool noEcho = echoMode_ == EchoMode::Off ||
                            (echoMode_ == EchoMode::Auto && echoSeen_ == LineTiming::Echo::NotSeen);
        echoFrame_ = noEcho ? Bytes{} : frame;
        Sent.raise(frame);
    }
}

std::uint64_t LineExchange::NextDeadlineUs() const {
    std::uint64_t next = kNever;
    if (!inbox_.empty())
        return now_;
    if (!rx_.empty())
        next = std::min(next, BurstEndsAtUs());
    if (active_ && active_->candidate)
        next = std::min(next, active_->candidate->untilUs);
    else if (active_ && !BurstReachesActive())
        next = std::min(next, active_->deadlineUs);
    if (active_)
        next = std::min(next, active_->giveUpUs);
    for (const Pending& p : queue_)
        next = std::min(next, p.giveUpUs);
    next = std::min(next, QuietWaitEndsUs());
    if (!active_ && !queue_.empty() && rx_.empty())
        next = std::min(next, std::max(QuietAtUs(), now_));
    return next;
}

void LineExchange::Reset(Outcome::Kind why) {
    inbox_.clear();
    inboxAt_.clear();
    quietWaitFromUs_ = kNever;
    echoFrame_.clear();
    echoHeld_.clear();
    echoHeldAt_.clear();
    rx_.clear();
    rxAt_.clear();
    std::vector<Pending> ended;
    if (active_) {
        ended.push_back(std::move(*active_));
        active_.reset();
    }
    while (!queue_.empty()) {
        ended.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    for (Pending& p : ended) {
        Outcome o;
        o.kind = why;
        if (p.done)
            p.done(o);
        Finished.raise(p.request, o);
    }
}

bool LineExchange::Cancel(std::uint64_t id) {
    const auto it =
        std::find_if(queue_.begin(), queue_.end(), [id](const Pending& p) { return p.id == id; });
    if (it == queue_.end())
        return false;
    queue_.erase(it);
    return true;
}

}  // namespace tqm
