#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "exchange/outcome.h"
#include "module/request.h"
#include "rtu/bytes.h"
#include "serial/event.h"

namespace tqm {

class RequestCycle;

// Looks for a module on COM1 ... COM16: on each port the rates of BaudList from the slowest up,
// 8N1. A try opens the request cycle's serial object at its rate and sends the probe through
// the request cycle's exchange, which matches a reply to it (one that began after the probe had
// gone out, with the probe's function or its exception, the expected length and a good CRC) or
// ends it at the probe's time-out (ProbeTimeoutMs); a line that never lets a probe decide
// (traffic that never leaves it quiet, bytes that never stop) ends it at its cap (ProbeCapMs).
// A try is credited only when its probe is answered and a second probe at the same rate is
// answered too: an answer that was late for an earlier try can meet the first probe of a later
// one (a pseudo-terminal carries it whatever the rate), never both. Bytes that answer nothing
// fail at most the try they fall in.
//
// A module slower than a try's time-out answers too late for its own try: its answer lands in
// a later try of the port, garbled at that rate or whole (and then unconfirmed). Whatever a
// port's tries heard that credited nothing sends the port round once more with every probe
// waiting the exchange's ceiling for its answer's first byte (the learned line's longest
// wait), the rates before the first try that heard it first, nearest first; a silent port
// costs its first round only.
//
// There is no timer of its own: a try begins when the scan starts or when the previous try's
// outcome comes, so every step runs inside the exchange's callbacks (the exchange's deadlines,
// its caps included, are all the time the engine needs). The engine owns neither
// the port nor the exchange; releasing it closes a port it opened and drops what it waits for.
class cAutoComm {
  public:
    static constexpr std::int32_t kFirstPort = 1;
    static constexpr std::int32_t kLastPort = 16;

    enum State : std::int32_t {
        Idle = 0,
        Probing = 1,     // the try's first probe is queued or waits for its answer
        Confirming = 2,  // the first probe was answered; the second one waits
    };

    explicit cAutoComm(RequestCycle& requests);
    ~cAutoComm();
    cAutoComm(const cAutoComm&) = delete;
    cAutoComm& operator=(const cAutoComm&) = delete;

    // Begins with COM1 at the slowest rate at once, sending `probe` at every try. Nothing
    // happens without a serial object attached to the request cycle.
    void StartAutoDetect(const Request& probe);
    // Ends a running scan once its current try has ended, kStopGraceMs after the call at the
    // latest (the try is cut then): the port is closed and AllOK raised, with Stopped() true.
    // Nothing when no scan runs.
    void StopAutoDetect();
    bool StopRequested() const { return stopRequested_; }
    // The scan ended on StopAutoDetect rather than after an answer or the last port.
    bool Stopped() const { return stopped_; }

    // Port of the current try: 0 before the first, 17 once the ports are exhausted.
    std::int32_t ComPort() const { return ComPort_; }
    // Rate of the current try, or of the try that was credited; 0 while there is no try
    // (before the first and once the ports are exhausted).
    std::int32_t Baudrate() const;

    std::int32_t DetectState() const { return DetectState_; }
    const std::vector<std::int32_t>& BaudList() const { return BaudList_; }
    std::int32_t BaudIdx() const { return BaudIdx_; }
    const Request& Probe() const { return probe_; }
    // The answer that credited the last try (the confirming probe's).
    const Bytes& RecvBytes() const { return RecvBytes_; }
    bool running() const { return DetectState_ != Idle; }

    // The frame helpers, offered by the engine as well.
    static void GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL,
                       std::uint8_t& crcH);
    static bool CheckCRC(const Bytes& Data, std::int16_t Nums);
    static QString GetHEXString(const Bytes& bData);
    static std::optional<Bytes> GetByteArrForHexString(const QString& inHexString,
                                                       const QString& Delimiter);

    // A try was credited: outData is the answer; set isContinue (false on entry) to go on
    // scanning instead of ending here.
    Event<Bytes&, bool&> RecvData;
    // A try on this port at this rate begins.
    Event<std::int32_t, std::int32_t> StartDetect;
    // A try has ended; isOK when it was credited.
    Event<std::int32_t, std::int32_t, bool> EndDetect;
    // The scan has ended, after a credited try, after the last port, or on a stop. The owner
    // may release the engine from this handler.
    Event<> AllOK;

  private:
    // Begins tries until one has its probe on the way or the scan ends.
    void NextTry();
    // A tcp:// or mbtcp:// line: its rate is the device server's.
    bool NetworkPort(std::int32_t port) const;
    // Whether the current port has no try left in its round; the rest of its tries dropped.
    bool PortRoundDone() const;
    void SkipPort();
    // Something at the current try that credited nothing (bytes that made no answer, an
    // answer the second probe did not confirm, a frame nobody asked for).
    void Heard();
    // The probe's time-out at this try: the rate's own, or in the second round the ceiling.
    std::uint32_t TryTimeoutMs() const;
    void SendProbe();
    void Answered(const Outcome& outcome);
    void Credited(const Outcome& outcome);
    // The try's port is closed and whatever it waits for forgotten.
    void EndTry();
    void EndScan();

    // Raises an event through a copy of its listeners, as a handler may release the engine
    // and the event with it; false when the engine is gone afterwards.
    template <typename... Params, typename... Args>
    bool Raise(const Event<Params...>& ev, Args&&... args);

    RequestCycle& requests_;

    std::int32_t DetectState_ = Idle;
    std::vector<std::int32_t> BaudList_;
    std::int32_t ComPort_ = 0;
    std::int32_t BaudIdx_ = -1;
    Request probe_;
    Bytes RecvBytes_;
    bool stopRequested_ = false;
    bool stopped_ = false;
    // True from the opening of the port in a try until that try ends.
    bool holdsPort_ = false;
    // Changes with every probe sent and every try ended: an outcome for an older one (a probe
    // cancelled when its port closed) is not this try's.
    std::uint64_t probeToken_ = 0;
    // The exchange's id of the probe waiting now, 0 when none.
    std::uint64_t probeId_ = 0;
    // When a stop cuts the try, on the request cycle's clock.
    std::uint64_t stopAtUs_ = 0;

    // The current port's second round, once its first heard something it could not credit.
    int firstHeardIdx_ = -1;  // the first try of the port's first round that did
    bool secondRound_ = false;
    std::vector<std::size_t> roundOrder_;  // the second round's indices into BaudList_
    std::size_t roundPos_ = 0;
    int framesConnection_ = 0;
    int sentConnection_ = 0;
    bool probeSent_ = false;  // the try's first probe has gone out

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tqm
