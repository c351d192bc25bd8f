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
    answered_.reset();
    answer_.clear();
    holdsPort_ = false;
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
    answered_.reset();
    answer_.clear();
    oTimer_->setEnabled(true);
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
            BeginNextTry();
            break;
        case WaitingForAnswer:
            WaitRanOut();
            break;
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
    if (!*alive || scan_ != scan)
        return;
    if (DetectState_ != BeginTry) {
        // An answer to an earlier try ended in the pause; it is reported at the next tick.
        if (DetectState_ == AnswerEnded)
            WithdrawTry(port, rate);
        return;
    }

    const std::int32_t result = oComm_->OpenComm(port, rate, 0, 0);
    if (oComm_->PortOpen()) {
        holdsPort_ = true;
        oComm_->SendData(ProbeFrame_);
        pump_.ProcessEvents();
        if (!*alive || scan_ != scan)
            return;
        if (DetectState_ != BeginTry) {
            // Silence of a whole gap cannot have followed this probe yet: the answer that
            // ended in the pause belongs to an earlier try.
            if (DetectState_ == AnswerEnded) {
                oComm_->CloseComm();
                holdsPort_ = false;
                WithdrawTry(port, rate);
            }
            return;
        }
        probed_ = Try{port, BaudIdx_};
        DetectState_ = WaitingForAnswer;
        oTimer_->setEnabled(false);
        oTimer_->setInterval(ProbeWaitMs(ProbeFrame_, rate, oComm_->RecvGapMs(), cComm::kPollMs));
        if (oTimer_->interval() < kMinProbeWaitMs)
            oTimer_->setInterval(kMinProbeWaitMs);
        oTimer_->setEnabled(true);
        return;
    }

    if (!Raise(EndDetect, port, rate, false))
        return;
    // A rate the serial object does not know costs only its own try; a port that would not
    // open is left with its remaining rates.
    if (result != cComm::UnknownBaud)
        BaudIdx_ = lastIdx;
    ReArm();
}

void cAutoComm::WithdrawTry(std::int32_t port, std::int32_t rate) {
    // The try just begun gets its end report; the timer stays as the answer's signal set it,
    // and the next tick reports that answer.
    Raise(EndDetect, port, rate, false);
}

void cAutoComm::WaitRanOut() {
    oComm_->CloseComm();
    holdsPort_ = false;
    ReArm();
    Raise(EndDetect, ComPort_, Baudrate(), false);
}

void cAutoComm::TakeAnswer() {
    if (answered_) {
        ComPort_ = answered_->port;
        BaudIdx_ = answered_->baudIdx;
    }
    if (oComm_->DataLen() > 0) {
        const Bytes rest = oComm_->GetData();
        answer_.insert(answer_.end(), rest.begin(), rest.end());
    }
    RecvBytes_ = std::move(answer_);
    answer_.clear();
    answered_.reset();
    isContinue_ = false;
    oComm_->CloseComm();
    holdsPort_ = false;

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
    ReArm();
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
    if (!probed_) {
        // Nothing has been asked yet in this scan: these bytes were on their way before it
        // began and would otherwise be glued in front of a real answer.
        if (oComm_->DataLen() > 0)
            oComm_->GetData();
        return;
    }
    // The burst that ends a try is taken at once: the owner's reply handling may be back
    // (a parameter button pressed during the scan) and would empty the buffer at the next
    // tick of the shared timer before the engine could report it. Bursts that end while the
    // answer settles stay in the buffer: the engine takes what is left at its tick, unless
    // the owner's reply handling, answering its own request, has taken them first.
    answered_ = probed_;
    if (DetectState_ != AnswerEnded && oComm_->DataLen() > 0) {
        const Bytes got = oComm_->GetData();
        answer_.insert(answer_.end(), got.begin(), got.end());
    }
    oTimer_->setEnabled(false);
    oTimer_->setInterval(kAnswerSettleMs);
    oTimer_->setEnabled(true);
    DetectState_ = AnswerEnded;
}

}  // namespace tqm
