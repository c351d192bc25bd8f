#include "detect/cautocomm.h"

#include <utility>

#include "detect/probe_wait.h"
#include "rtu/frame_helpers.h"

namespace tqm {

namespace {

const QString kBaudListText =
    QStringLiteral("300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200");

}  // namespace

cAutoComm::cAutoComm(EventPump& pump)
    : pump_(pump), BaudList_(initArr_Long(kBaudListText).value()) {}

cAutoComm::~cAutoComm() {
    *alive_ = false;
    // Hand the port back as the owner left it: closed, unless the owner had it open itself.
    if (holdsPort_ && oComm_ != nullptr)
        oComm_->CloseComm();
    if (running() && oTimer_ != nullptr)
        oTimer_->setEnabled(false);
    Disconnect();
}

void cAutoComm::Disconnect() {
    if (oTimer_ != nullptr && tickConn_ != 0)
        oTimer_->Tick.disconnect(tickConn_);
    if (oComm_ != nullptr && commConn_ != 0)
        oComm_->OnComm.disconnect(commConn_);
    tickConn_ = 0;
    commConn_ = 0;
}

void cAutoComm::InitComm(cComm& oFrmComm, Timer& oFrmTimer, const Bytes& arrSendBuff) {
    oFrmComm.CloseComm();
    oFrmTimer.setEnabled(false);
    oFrmTimer.setInterval(kFirstTickMs);

    Disconnect();
    oComm_ = &oFrmComm;
    oTimer_ = &oFrmTimer;
    tickConn_ = oTimer_->Tick.connect([this] { Tick(); });
    commConn_ = oComm_->OnComm.connect([this] { oComm_OnComm(); });

    ProbeFrame_ = arrSendBuff;
    ++scan_;
    DetectState_ = Idle;
    ComPort_ = 0;
    BaudIdx_ = -1;
    probed_.reset();
    answer_.clear();
    holdsPort_ = false;
    stopRequested_ = false;
    stopped_ = false;
}

void cAutoComm::StartAutoDetect() {
    // Without a lent port and timer there is nothing to scan with.
    if (oComm_ == nullptr || oTimer_ == nullptr)
        return;
    ++scan_;
    DetectState_ = BeginTry;
    ComPort_ = 0;
    BaudIdx_ = -1;
    probed_.reset();
    answer_.clear();
    stopRequested_ = false;
    stopped_ = false;
    // Bytes left from before the scan (a reply the owner never took) answer no probe of it.
    oComm_->DiscardReceived();
    oTimer_->setEnabled(true);
}

void cAutoComm::StopAutoDetect() {
    // Only flagged: the tick that ends the current try (or begins the next) ends the scan, so
    // a try is never cut in the middle and every StartDetect gets its EndDetect.
    if (running())
        stopRequested_ = true;
}

std::int32_t cAutoComm::Baudrate() const {
    if (BaudIdx_ < 0 || BaudIdx_ >= static_cast<std::int32_t>(BaudList_.size()))
        return 0;
    return BaudList_[static_cast<std::size_t>(BaudIdx_)];
}

void cAutoComm::GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL,
                       std::uint8_t& crcH) {
    tqm::GetCRC(Data, Nums, crcL, crcH);
}

bool cAutoComm::CheckCRC(const Bytes& Data, std::int16_t Nums) {
    return tqm::CheckCRC(Data, Nums);
}

QString cAutoComm::GetHEXString(const Bytes& bData) {
    return tqm::GetHEXString(bData);
}

std::optional<Bytes> cAutoComm::GetByteArrForHexString(const QString& inHexString,
                                                       const QString& Delimiter) {
    return tqm::GetByteArrForHexString(inHexString, Delimiter);
}

template <typename... Params, typename... Args>
bool cAutoComm::Raise(const Event<Params...>& ev, Args&&... args) {
    const std::shared_ptr<bool> alive = alive_;
    Event<Params...> listeners = ev;
    listeners.raise(std::forward<Args>(args)...);
    return *alive;
}

void cAutoComm::Tick() {
    // An engine whose scan has ended leaves the timer to its owner.
    if (!running())
        return;
    oTimer_->setEnabled(false);
    switch (DetectState_) {
        case BeginTry:
            if (stopRequested_)
                EndScan();
            else
                BeginNextTry();
            break;
        case WaitingForAnswer:
            FirstDeadline();
            break;
        case HearingAnswer:  // the cap: the burst has not ended, it is taken as it stands
        case AnswerEnded:
            TakeAnswer();
            break;
        default:
            break;
    }
}

void cAutoComm::BeginNextTry() {
    const std::int32_t lastIdx = static_cast<std::int32_t>(BaudList_.size()) - 1;
    if (BaudIdx_ >= lastIdx || ComPort_ == 0) {
        BaudIdx_ = -1;
        ++ComPort_;
        if (ComPort_ > kLastPort) {
            DetectState_ = Idle;
            Raise(AllOK);
            return;  // the owner may have released the engine
        }
    }
    ++BaudIdx_;
    const std::int32_t port = ComPort_;
    const std::int32_t rate = BaudList_[static_cast<std::size_t>(BaudIdx_)];
    if (!Raise(StartDetect, port, rate))
        return;

    // Anything may happen in a pause, the engine's release included: keep a token that
    // outlives it.
    const std::shared_ptr<bool> alive = alive_;
    const std::uint64_t scan = scan_;
    oComm_->CloseComm();
    pump_.ProcessEvents();
    if (!*alive || scan_ != scan || DetectState_ != BeginTry)
        return;

    const std::int32_t result = oComm_->OpenComm(port, rate, 0, 0);
    if (oComm_->PortOpen()) {
        holdsPort_ = true;
        // Whatever has come before the probe (from the port or left in the serial object by an
        // earlier try) is no answer to it: read it now, drop it, and count from here.
        oComm_->ReadNow();
        if (!*alive || scan_ != scan)
            return;  // a lost port's message may have ended the scan
        oComm_->DiscardReceived();
        probeCount_ = oComm_->RecvCount();
        probed_ = Try{port, BaudIdx_};
        answer_.clear();
        oComm_->SendData(ProbeFrame_);
        pump_.ProcessEvents();
        if (!*alive || scan_ != scan || DetectState_ != BeginTry)
            return;
        DetectState_ = WaitingForAnswer;
        oTimer_->setEnabled(false);
        oTimer_->setInterval(FirstDeadlineMs(ProbeFrame_, rate));
        oTimer_->setEnabled(true);
        return;
    }

    if (!Raise(EndDetect, port, rate, false))
        return;
    if (stopRequested_) {
        EndScan();
        return;
    }
    // A rate the serial object does not know costs only its own try; a port that would not
    // open is left with its remaining rates.
    if (result != cComm::UnknownBaud)
        BaudIdx_ = lastIdx;
    ReArm();
}

void cAutoComm::FirstDeadline() {
    // The serial object's last poll may be up to a poll period old: read the port now, so that
    // a byte that has arrived by this instant is seen at it.
    const std::shared_ptr<bool> alive = alive_;
    oComm_->ReadNow();
    if (!*alive || DetectState_ != WaitingForAnswer)
        return;
    if (oComm_->RecvCount() > probeCount_) {
        // Something answers: hear it out, within the cap.
        DetectState_ = HearingAnswer;
        oTimer_->setEnabled(false);
        oTimer_->setInterval(
            AnswerCapMs(ProbeFrame_, Baudrate(), oComm_->RecvGapMs(), cComm::kPollMs));
        oTimer_->setEnabled(true);
        return;
    }
    WaitRanOut();
}

void cAutoComm::WaitRanOut() {
    EndTry();
    if (stopRequested_) {
        if (!Raise(EndDetect, ComPort_, Baudrate(), false))
            return;
        EndScan();
        return;
    }
    ReArm();
    Raise(EndDetect, ComPort_, Baudrate(), false);
}

void cAutoComm::AppendReceived() {
    if (oComm_->DataLen() > 0) {
        const Bytes got = oComm_->GetData();
        answer_.insert(answer_.end(), got.begin(), got.end());
    }
}

void cAutoComm::TakeAnswer() {
    if (probed_) {
        ComPort_ = probed_->port;
        BaudIdx_ = probed_->baudIdx;
    }
    AppendReceived();
    RecvBytes_ = std::move(answer_);
    answer_.clear();
    isContinue_ = false;
    EndTry();

    Bytes outData = RecvBytes_;
    bool isContinue = false;
    if (!Raise(RecvData, outData, isContinue))
        return;
    RecvBytes_ = std::move(outData);
    isContinue_ = isContinue;
    if (!Raise(EndDetect, ComPort_, Baudrate(), true))
        return;
    if (!isContinue_) {
        DetectState_ = Idle;
        Raise(AllOK);
        return;  // the owner may have released the engine
    }
    if (stopRequested_) {
        EndScan();
        return;
    }
    ReArm();
}

void cAutoComm::EndTry() {
    oComm_->CloseComm();
    holdsPort_ = false;
    probed_.reset();
}

void cAutoComm::EndScan() {
    EndTry();
    oTimer_->setEnabled(false);
    DetectState_ = Idle;
    stopped_ = true;
    Raise(AllOK);
    // the owner may have released the engine
}

void cAutoComm::ReArm() {
    oTimer_->setEnabled(false);
    oTimer_->setInterval(kNextTryMs);
    oTimer_->setEnabled(true);
    DetectState_ = BeginTry;
}

void cAutoComm::oComm_OnComm() {
    if (!running())
        return;
    // A burst counts only when it came after the probe of a try that has not ended. Others
    // (bytes between tries, or the rest of a burst cut off at a cap) are dropped here, so they
    // are never glued to a later answer.
    const bool inTry = probed_ && (DetectState_ == WaitingForAnswer ||
                                   DetectState_ == HearingAnswer || DetectState_ == AnswerEnded);
    if (!inTry || oComm_->RecvCount() == probeCount_) {
        if (oComm_->DataLen() > 0)
            oComm_->GetData();
        return;
    }
    // The burst that ends a try is taken at once: the owner's reply handling may be back
    // and would empty the buffer at the next tick of the shared timer before the engine could
    // report it. Bursts that end while the answer settles stay in the buffer: the engine takes
    // what is left at its tick.
    if (DetectState_ != AnswerEnded)
        AppendReceived();
    oTimer_->setEnabled(false);
    oTimer_->setInterval(kAnswerSettleMs);
    oTimer_->setEnabled(true);
    DetectState_ = AnswerEnded;
}

}  // namespace tqm
