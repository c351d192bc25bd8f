#include "config/request_cycle.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

#include "config/dialogs.h"
#include "config/monitor_log.h"
#include "rtu/frame_helpers.h"
#include "serial/ccomm.h"
#include "serial/timer.h"

namespace tqm {

namespace {

constexpr int kReplyTimerMs = 300;

}  // namespace

RequestCycle::RequestCycle(Timer& timer1, Dialogs& dialogs, MonitorLog& monitor)
    : timer1_(timer1), dialogs_(dialogs), monitor_(monitor) {
    timer1_.setEnabled(false);
    timer1_.setInterval(kReplyTimerMs);
    tickConn_ = timer1_.Tick.connect([this] { Timer1_Tick(); });
}

RequestCycle::~RequestCycle() {
    Attach(nullptr);
    timer1_.Tick.disconnect(tickConn_);
    timer1_.setEnabled(false);
}

void RequestCycle::Attach(cComm* comm) {
    if (comm_ != nullptr)
        comm_->OnComm.disconnect(commConn_);
    comm_ = comm;
    commConn_ = comm_ != nullptr ? comm_->OnComm.connect([this] { oComm_OnComm(); }) : 0;
}

void RequestCycle::setDecodeRule(std::int32_t kind, DecodeRule rule) {
    rules_[kind] = std::move(rule);
}

Timer& RequestCycle::LendTimer1() {
    lent_ = true;
    return timer1_;
}

void RequestCycle::ReturnTimer1() {
    lent_ = false;
}

void RequestCycle::Log(const QString& text) {
    if (AllowMonitor)
        monitor_.Append(text);
}

bool RequestCycle::SendCommand(const QString& commandText) {
    const std::optional<Bytes> frame = MakeFrame(commandText);
    if (!frame)
        return false;
    if (comm_ != nullptr && comm_->PortOpen()) {
        const bool sent = comm_->SendData(*frame);
        // A request that never left gets no reply: whatever comes next (a module's auto-send,
        // a late answer) must not be taken for its answer.
        if (!sent)
            RequestKind = kLogOnly;
        else
            Sent.raise(*frame);
        Log((sent ? QCoreApplication::translate("frmMain", "发送: ")
                  : QCoreApplication::translate("RequestCycle", "发送失败: ")) +
            QStringLiteral("\r\n") + GetHEXString(*frame));
    } else {
        dialogs_.Show(Dialogs::Icon::Information,
                      QCoreApplication::translate("frmMain", "串口未打开!"));
    }
    return true;
}

void RequestCycle::oComm_OnComm() {
    if (RequestKind == kDetecting || lent_)
        return;
    // Off and on again: the reply is taken one full interval after the latest burst, so a
    // reply that comes in two bursts is taken whole.
    timer1_.setEnabled(false);
    timer1_.setEnabled(true);
}

void RequestCycle::Timer1_Tick() {
    // A scan re-arms the timer within its own tick; switching it off here would end the scan.
    if (lent_)
        return;
    timer1_.setEnabled(false);
    if (RequestKind != kDetecting)
        HandleReply();
}

void RequestCycle::HandleReply() {
    if (RequestKind == kDetecting || comm_ == nullptr)
        return;
    RecvFrame = comm_->GetData();
    if (RecvFrame.size() < 2)
        return;
    // The receive buffer is far smaller than 32767 bytes; the clamp only keeps the count honest.
    const auto count = static_cast<std::int16_t>(
        std::min<std::size_t>(RecvFrame.size(), std::numeric_limits<std::int16_t>::max()));
    if (RecvFrame.size() != std::size_t(count) || !CheckCRC(RecvFrame, count))
        return;

    // Copies of the frame and the rule: a rule may show a modal box, during which the window's
    // events run and may handle another reply or replace a rule.
    const Bytes frame = RecvFrame;
    const auto rule = rules_.find(RequestKind);
    if (rule != rules_.end() && rule->second) {
        const DecodeRule decode = rule->second;
        decode(frame);
    }
    Accepted.raise(frame);
    Log(QCoreApplication::translate("frmMain", "接收: ") + QStringLiteral("\r\n") +
        GetHEXString(frame));
}

}  // namespace tqm
