#include "config/request_cycle.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

#include "config/frm_main_logic.h"
#include "rtu/frame_helpers.h"
#include "serial/ccomm.h"

namespace tqm {

RequestCycle::RequestCycle(frmMainLogic& window) : w_(window) {}

void RequestCycle::setDecodeRule(std::int32_t kind, DecodeRule rule) {
    rules_[kind] = std::move(rule);
}

bool RequestCycle::SendCommand(const QString& commandText) {
    const std::optional<Bytes> frame = MakeFrame(commandText);
    if (!frame)
        return false;
    cComm* comm = w_.oComm();
    if (comm && comm->PortOpen()) {
        const bool sent = comm->SendData(*frame);
        // A request that never left gets no reply: whatever comes next (a module's auto-send,
        // a late answer) must not be taken for its answer.
        if (!sent)
            RequestKind = kLogOnly;
        else
            Sent.raise(*frame);
        if (w_.AllowMonitor)
            w_.AppendMonitor((sent ? QCoreApplication::translate("frmMain", "发送: ")
                                   : QCoreApplication::translate("RequestCycle", "发送失败: ")) +
                             QStringLiteral("\r\n") + GetHEXString(*frame));
    } else {
        w_.platform().dialogs.Show(Dialogs::Icon::Information,
                                   QCoreApplication::translate("frmMain", "串口未打开!"));
    }
    return true;
}

void RequestCycle::oComm_OnComm() {
    if (RequestKind == kDetecting)
        return;
    // Off and on again: the reply is taken one full interval after the latest burst, so a
    // reply that comes in two bursts is taken whole.
    Timer& t = w_.platform().Timer1;
    t.setEnabled(false);
    t.setEnabled(true);
}

void RequestCycle::Timer1_Tick() {
    w_.platform().Timer1.setEnabled(false);
    if (RequestKind != kDetecting)
        HandleReply();
}

void RequestCycle::HandleReply() {
    if (RequestKind == kDetecting)
        return;
    cComm* comm = w_.oComm();
    if (!comm)
        return;
    RecvFrame = comm->GetData();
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
    if (w_.AllowMonitor)
        w_.AppendMonitor(QCoreApplication::translate("frmMain", "接收: ") + QStringLiteral("\r\n") +
                         GetHEXString(frame));
}

}  // namespace tqm
