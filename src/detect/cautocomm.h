#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rtu/bytes.h"
#include "serial/ccomm.h"
#include "serial/event.h"
#include "serial/event_pump.h"
#include "serial/timer.h"

namespace tqm {

// Looks for a module on COM1 ... COM16: on each port the rates of BaudList from the slowest up,
// 8N1, a probe written at each and any answer taken as a find. It owns neither port nor timer:
// the owner lends its serial object and a timer with InitComm, and every step runs in one tick
// of that timer. Releasing the engine hands both back untouched (listeners removed, a port the
// engine opened itself closed).
//
// A try has two deadlines. At the first (FirstDeadlineMs after the probe) the engine reads the
// port: nothing since the probe ends the try as a time-out; bytes since the probe keep it open
// until the serial object signals the end of their burst, or AnswerCapMs later, and the answer
// is credited to this try. Only bytes that arrive between a try's probe and its end can be
// credited to it: the serial object counts every byte it reads, the engine takes that count at
// each probe, and whatever was read before the probe is dropped there.
class cAutoComm {
  public:
    static constexpr std::int32_t kFirstPort = 1;
    static constexpr std::int32_t kLastPort = 16;
    static constexpr int kFirstTickMs = 300;
    static constexpr int kNextTryMs = 10;
    static constexpr int kAnswerSettleMs = 300;

    enum State : std::int32_t {
        Idle = 0,
        BeginTry = 1,
        WaitingForAnswer = 2,  // the first deadline is armed
        AnswerEnded = 3,
        HearingAnswer = 4,  // bytes came by the first deadline; waiting for their burst to end
    };

    explicit cAutoComm(EventPump& pump);
    ~cAutoComm();
    cAutoComm(const cAutoComm&) = delete;
    cAutoComm& operator=(const cAutoComm&) = delete;

    // Closes the lent port, stops the lent timer at 300 ms and keeps both (dropping any earlier
    // ones), with a copy of the probe; idle.
    void InitComm(cComm& oFrmComm, Timer& oFrmTimer, const Bytes& arrSendBuff);
    // Begins with COM1 at the slowest rate one timer interval from now.
    void StartAutoDetect();
    // Ends a running scan once its current try has ended (at once between tries): the port is
    // closed and AllOK raised, with Stopped() true. Nothing when no scan runs.
    void StopAutoDetect();
    bool StopRequested() const { return stopRequested_; }
    // The scan ended on StopAutoDetect rather than after an answer or the last port.
    bool Stopped() const { return stopped_; }

    // Port of the current try: 0 before the first, 17 once the ports are exhausted.
    std::int32_t ComPort() const { return ComPort_; }
    // Rate of the current try, or of the try an answer was credited to; 0 while there is no
    // try (before the first and once the ports are exhausted).
    std::int32_t Baudrate() const;

    std::int32_t DetectState() const { return DetectState_; }
    const std::vector<std::int32_t>& BaudList() const { return BaudList_; }
    std::int32_t BaudIdx() const { return BaudIdx_; }
    const Bytes& ProbeFrame() const { return ProbeFrame_; }
    const Bytes& RecvBytes() const { return RecvBytes_; }
    bool running() const { return DetectState_ != Idle; }

    // The frame helpers, offered by the engine as well.
    static void GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL,
                       std::uint8_t& crcH);
    static bool CheckCRC(const Bytes& Data, std::int16_t Nums);
    static QString GetHEXString(const Bytes& bData);
    static std::optional<Bytes> GetByteArrForHexString(const QString& inHexString,
                                                       const QString& Delimiter);

    // An answer was received: outData are its bytes; set isContinue (false on entry) to go on
    // scanning instead of ending here.
    Event<Bytes&, bool&> RecvData;
    // A try on this port at this rate begins.
    Event<std::int32_t, std::int32_t> StartDetect;
    // A try has ended; isOK when an answer was received.
    Event<std::int32_t, std::int32_t, bool> EndDetect;
    // The scan has ended, after an answer or after the last port. The owner may release the
    // engine from this handler.
    Event<> AllOK;

  private:
    struct Try {
        std::int32_t port;
        std::int32_t baudIdx;
    };

    void Tick();
    void BeginNextTry();
    void WaitRanOut();
    void TakeAnswer();
    void FirstDeadline();
    // The try's port is closed and its probe forgotten.
    void EndTry();
    void EndScan();
    void AppendReceived();
    void ReArm();
    void oComm_OnComm();
    void Disconnect();

    // Raises an event through a copy of its listeners, as a handler may release the engine
    // and the event with it; false when the engine is gone afterwards.
    template <typename... Params, typename... Args>
    bool Raise(const Event<Params...>& ev, Args&&... args);

    EventPump& pump_;

    std::int32_t DetectState_ = Idle;
    std::vector<std::int32_t> BaudList_;
    std::int32_t ComPort_ = 0;
    std::int32_t BaudIdx_ = -1;
    Bytes ProbeFrame_;
    Bytes RecvBytes_;
    bool isContinue_ = false;

    cComm* oComm_ = nullptr;
    Timer* oTimer_ = nullptr;
    int tickConn_ = 0;
    int commConn_ = 0;

    // The try whose probe went out and has not ended; an answer is credited to it.
    std::optional<Try> probed_;
    // The serial object's received-byte count at that probe.
    std::uint64_t probeCount_ = 0;
    // The bytes taken for the answer so far.
    Bytes answer_;
    bool stopRequested_ = false;
    bool stopped_ = false;
    // True from the opening of the port in a try until that try ends.
    bool holdsPort_ = false;
    // Changes whenever the owner starts over, so a tick resumed after a pause can tell.
    std::uint64_t scan_ = 0;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tqm
