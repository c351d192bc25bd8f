#include "detect/cautocomm.h"

#include <utility>

#include "bus/line_timing.h"
#include "detect/probe_wait.h"
#include "module/request.h"
#include "rtu/frame_helpers.h"
#include "rtu/number_parsing.h"
#include "serial/ccomm.h"
#include "serial/network_line.h"
#include "serial/port_registry.h"
#include "window/request_cycle.h"

namespace tqm {

static_assert(cAutoComm::kLastPort == PortRegistry::kScannedPorts,
              "the registry keeps new adapters within the ports the scan tries");

namespace {

const QString kBaudListText =
    QStringLiteral("300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200");

// What proves that something at the try's rate decoded the probe: the exchange matched an
// answer to it, values or a refusal.
bool Answers(const Outcome& o) {
    return o.kind == Outcome::Kind::Values || o.kind == Outcome::Kind::Exception;
}

}  // namespace

bool cAutoComm::NetworkPort(std::int32_t port) const {
    const cComm* comm = requests_.comm();
    return comm != nullptr && IsNetworkDevice(comm->DevicePath(port));
}

cAutoComm::cAutoComm(RequestCycle& requests)
    : requests_(requests), BaudList_(initArr_Long(kBaudListText).value()) {
    framesConnection_ = requests_.exchange().FrameReceived.connect(
        [this](const Bytes&, LineExchange::FrameRole role) {
            // What the driver held from before the probe went out is no answer to it.
            if (holdsPort_ && probeSent_ && role != LineExchange::FrameRole::Reply)
                Heard();
        });
    sentConnection_ = requests_.exchange().Sent.connect([this](const Bytes&) {
        if (holdsPort_)
            probeSent_ = true;
    });
}

cAutoComm::~cAutoComm() {
    *alive_ = false;
    requests_.exchange().FrameReceived.disconnect(framesConnection_);
    requests_.exchange().Sent.disconnect(sentConnection_);
    // Hand the port back as the owner left it: closed. The probe it cancels reaches nobody.
    if (holdsPort_ && requests_.comm() != nullptr)
        requests_.comm()->CloseComm();
}

void cAutoComm::StartAutoDetect(const Request& probe) {
    if (requests_.comm() == nullptr || running())
        return;
    probe_ = probe;
    ComPort_ = 0;
    BaudIdx_ = -1;
    RecvBytes_.clear();
    stopRequested_ = false;
    stopAtUs_ = 0;
    stopped_ = false;
    DetectState_ = Probing;
    secondRound_ = false;
    firstHeardIdx_ = -1;
    NextTry();
}

bool cAutoComm::PortRoundDone() const {
    return secondRound_ ? roundPos_ >= roundOrder_.size()
                        : BaudIdx_ >= static_cast<std::int32_t>(BaudList_.size()) - 1;
}

void cAutoComm::SkipPort() {
    BaudIdx_ = static_cast<std::int32_t>(BaudList_.size()) - 1;
    roundPos_ = roundOrder_.size();
    firstHeardIdx_ = -1;
}

void cAutoComm::Heard() {
    if (!secondRound_ && firstHeardIdx_ < 0)
        firstHeardIdx_ = BaudIdx_;
}

std::uint32_t cAutoComm::TryTimeoutMs() const {
    if (!secondRound_)
        return static_cast<std::uint32_t>(ProbeTimeoutMs(Baudrate()));
    return static_cast<std::uint32_t>(requests_.exchange().ceilingUs() / 1000);
}

void cAutoComm::StopAutoDetect() {
    if (!running() || stopRequested_)
        return;
    // The end of the current try ends the scan, so every StartDetect gets its EndDetect; the
    // try has kStopGraceMs to end by itself and is cut then.
    stopRequested_ = true;
    stopAtUs_ = requests_.nowUs() + std::uint64_t{kStopGraceMs} * 1000;
    if (probeId_ != 0)
        requests_.GiveUpIn(probeId_, kStopGraceMs);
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

void cAutoComm::NextTry() {
    const std::shared_ptr<bool> alive = alive_;
    for (;;) {
        if (stopRequested_) {
            EndScan();
            return;
        }
        // Behind a device server every rate seems to answer (the server's line has its own):
        // a network port gets one try, at the first rate, whose waits are the longest.
        const bool networkDone = ComPort_ != 0 && BaudIdx_ >= 0 && NetworkPort(ComPort_);
        if (!networkDone && ComPort_ != 0 && PortRoundDone() && !secondRound_ &&
            firstHeardIdx_ >= 0) {
            // A late answer lands after its own try: the rates before the first try that heard
            // something go first, nearest first, then that one and the rest.
            secondRound_ = true;
            roundOrder_ =
                LateAnswerRoundOrder(BaudList_.size(), static_cast<std::size_t>(firstHeardIdx_));
            roundPos_ = 0;
            firstHeardIdx_ = -1;
        } else if (ComPort_ == 0 || networkDone || PortRoundDone()) {
            BaudIdx_ = -1;
            secondRound_ = false;
            firstHeardIdx_ = -1;
            ++ComPort_;
            if (ComPort_ > kLastPort) {
                DetectState_ = Idle;
                Raise(AllOK);
                return;  // the owner may have released the engine
            }
        }
        BaudIdx_ =
            secondRound_ ? static_cast<std::int32_t>(roundOrder_[roundPos_++]) : BaudIdx_ + 1;
        DetectState_ = Probing;
        const std::int32_t port = ComPort_;
        const std::int32_t rate = Baudrate();
        if (!Raise(StartDetect, port, rate))
            return;
        cComm* comm = requests_.comm();
        if (comm == nullptr) {
            // The serial object went with the window: nothing left to scan with.
            DetectState_ = Idle;
            return;
        }
        comm->CloseComm();
        const std::int32_t result = comm->OpenComm(port, rate, 0, 0);
        if (comm->PortOpen()) {
            holdsPort_ = true;
            // What the driver held from before the open (noise, an answer nobody read) comes in
            // now, ahead of the probe, and the exchange shows it for what it is.
            comm->ReadNow();
            if (!*alive)
                return;
            if (comm->PortOpen()) {
                SendProbe();
                return;
            }
            holdsPort_ = false;
        }
        if (!Raise(EndDetect, port, rate, false))
            return;
        // A rate the serial object does not know costs only its own try; a port that would not
        // open, or was lost at once, is left with its remaining rates.
        if (result != cComm::UnknownBaud)
            SkipPort();
    }
}

void cAutoComm::SendProbe() {
    const std::uint64_t token = ++probeToken_;
    const std::shared_ptr<bool> alive = alive_;
    const std::uint64_t id = requests_.Submit(
        probe_,
        [this, alive, token](const Outcome& o) {
            if (*alive && token == probeToken_)
                Answered(o);
        },
        TryTimeoutMs());
    // Its outcome may have come already (a failed write), and the scan gone on or ended.
    if (!*alive || token != probeToken_)
        return;
    probeId_ = id;
    // Traffic that never leaves the line quiet, or bytes that never stop, would hold the try
    // for ever.
    const std::int32_t rate = Baudrate();
    // In the second round the cap grows with the time-out.
    const int capMs = ProbeCapMs(static_cast<int>(Frame(probe_).size()),
                                 static_cast<int>(ExpectedReplyLength(probe_)), rate) -
                      ProbeTimeoutMs(rate) + static_cast<int>(TryTimeoutMs());
    requests_.GiveUpIn(id, static_cast<std::uint32_t>(capMs));
    if (stopRequested_) {
        const std::uint64_t now = requests_.nowUs();
        const std::uint64_t leftUs = stopAtUs_ > now ? stopAtUs_ - now : 0;
        requests_.GiveUpIn(id, static_cast<std::uint32_t>((leftUs + 999) / 1000));
    }
}

void cAutoComm::Answered(const Outcome& outcome) {
    if (Answers(outcome) && DetectState_ == Probing) {
        // This answer may have been late for an earlier try and reached this one's probe: only
        // a module at this rate answers a second probe as well.
        DetectState_ = Confirming;
        SendProbe();
        return;
    }
    if (Answers(outcome)) {
        Credited(outcome);
        return;
    }
    // A port that closed under the try was lost: its other rates would find nothing either.
    const cComm* comm = requests_.comm();
    const bool lost = comm == nullptr || !comm->PortOpen();
    if (DetectState_ == Confirming || outcome.kind == Outcome::Kind::CrcError ||
        outcome.kind == Outcome::Kind::Unexpected)
        Heard();
    EndTry();
    if (!Raise(EndDetect, ComPort_, Baudrate(), false))
        return;
    if (lost)
        SkipPort();
    NextTry();
}

void cAutoComm::Credited(const Outcome& outcome) {
    RecvBytes_ = outcome.frame;
    EndTry();
    Bytes outData = RecvBytes_;
    bool isContinue = false;
    if (!Raise(RecvData, outData, isContinue))
        return;
    RecvBytes_ = std::move(outData);
    if (!Raise(EndDetect, ComPort_, Baudrate(), true))
        return;
    if (!isContinue) {
        DetectState_ = Idle;
        Raise(AllOK);
        return;  // the owner may have released the engine
    }
    NextTry();
}

void cAutoComm::EndTry() {
    probeSent_ = false;
    ++probeToken_;
    probeId_ = 0;
    holdsPort_ = false;
    if (requests_.comm() != nullptr)
        requests_.comm()->CloseComm();
}

void cAutoComm::EndScan() {
    EndTry();
    DetectState_ = Idle;
    stopped_ = true;
    Raise(AllOK);
    // the owner may have released the engine
}

}  // namespace tqm
