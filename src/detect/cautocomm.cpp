#include "detect/cautocomm.h"

#include <utility>

#include "detect/probe_wait.h"
#include "module/request.h"
#include "rtu/frame_helpers.h"
#include "rtu/number_parsing.h"
#include "serial/ccomm.h"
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

cAutoComm::cAutoComm(RequestCycle& requests)
    : requests_(requests), BaudList_(initArr_Long(kBaudListText).value()) {}

cAutoComm::~cAutoComm() {
    *alive_ = false;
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
    NextTry();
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
    const std::int32_t lastIdx = static_cast<std::int32_t>(BaudList_.size()) - 1;
    for (;;) {
        if (stopRequested_) {
            EndScan();
            return;
        }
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
        if (comm->isOpen()) {
            holdsPort_ = true;
            // What the driver held from before the open (noise, an answer nobody read) comes in
            // now, ahead of the probe, and the exchange shows it for what it is.
            comm->ReadNow();
            if (!*alive)
                return;
            if (comm->isOpen()) {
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
            BaudIdx_ = lastIdx;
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
        static_cast<std::uint32_t>(ProbeTimeoutMs(Baudrate())));
    // Its outcome may have come already (a failed write), and the scan gone on or ended.
    if (!*alive || token != probeToken_)
        return;
    probeId_ = id;
    // Traffic that never leaves the line quiet, or bytes that never stop, would hold the try
    // for ever.
    const std::int32_t rate = Baudrate();
    requests_.GiveUpIn(id, static_cast<std::uint32_t>(
                               ProbeCapMs(static_cast<int>(Frame(probe_).size()),
                                          static_cast<int>(ExpectedReplyLength(probe_)), rate)));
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
    const bool lost = comm == nullptr || !comm->isOpen();
    EndTry();
    if (!Raise(EndDetect, ComPort_, Baudrate(), false))
        return;
    if (lost)
        BaudIdx_ = static_cast<std::int32_t>(BaudList_.size()) - 1;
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
