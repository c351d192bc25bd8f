#include "detect/detection_panel.h"

#include <QCoreApplication>

#include "config/frm_main_logic.h"
#include "config/request_cycle.h"
#include "rtu/frame_helpers.h"

namespace tqm {

const QString DetectionPanel::kProbeCommand = QStringLiteral("00 03 00 00 00 05");

namespace {

const QString kCommand1 = QStringLiteral("Command1");
const QString kLineBreak = QStringLiteral("\r\n");

}  // namespace

DetectionPanel::DetectionPanel(frmMainLogic& window) : w_(window) {
    const std::weak_ptr<bool> alive = alive_;
    w_.registerClick(kCommand1, [this, alive] {
        if (!alive.expired())
            Command1_Click();
    });
    // The window's first engine exists from load on but is never started.
    loadedConn_ = w_.Loaded.connect([this] { NewEngine(); });
    unloadingConn_ = w_.Unloading.connect([this] { ReleaseEngine(); });
}

DetectionPanel::~DetectionPanel() {
    ReleaseEngine();
    w_.Loaded.disconnect(loadedConn_);
    w_.Unloading.disconnect(unloadingConn_);
}

void DetectionPanel::NewEngine() {
    oAC_ = std::make_unique<cAutoComm>(w_.platform().pump);
    cAutoComm& e = *oAC_;
    e.StartDetect.connect([this](std::int32_t p, std::int32_t b) { oAC_StartDetect(p, b); });
    e.RecvData.connect([this](Bytes& d, bool& c) { oAC_RecvData(d, c); });
    e.EndDetect.connect(
        [this](std::int32_t p, std::int32_t b, bool ok) { oAC_EndDetect(p, b, ok); });
    e.AllOK.connect([this] { oAC_AllOK(); });
}

void DetectionPanel::ReleaseEngine() {
    // Take it out of oAC_ first: its destructor closes a port it holds, and nothing that runs
    // meanwhile may find a half-destroyed engine there.
    std::unique_ptr<cAutoComm> engine = std::move(oAC_);
    engine.reset();
}

void DetectionPanel::Command1_Click() {
    FormState& f = w_.form();
    cComm* oComm = w_.oComm();
    // The button can only be pressed while it is enabled, and never a second time in a scan.
    if (oComm == nullptr || scanning() || !f.enabled(kCommand1))
        return;

    if (f.has("CH1"))
        f.setText("CH1", " ");
    if (f.has("bt"))
        f.setListIndex("bt", 0);
    if (f.has("just1"))
        f.setText("just1", " ");
    if (f.has("fhGPRSaddr"))
        f.setText("fhGPRSaddr", " ");

    const Bytes probe = MakeFrame(kProbeCommand).value();

    f.setEnabled(kCommand1, false);
    w_.setRequestKind(kDetecting);

    NewEngine();
    oAC_->InitComm(*oComm, w_.platform().Timer1, probe);
    // The engine opens and closes the window's port for every try; an Open pressed meanwhile
    // would fight it for the port, so Open waits for the end of the scan.
    w_.SetButtonState();
    f.setEnabled("cmdOpenPort", false);
    oAC_->StartAutoDetect();
}

void DetectionPanel::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate) {
    w_.AppendMonitor(QCoreApplication::translate("frmMain", "开始检测: COM-%1, 波特率 = %2")
                         .arg(CurCommPort)
                         .arg(CurBaudrate));
}

void DetectionPanel::oAC_RecvData(Bytes& outData, bool& isContinue) {
    w_.AppendMonitor(QCoreApplication::translate("frmMain", "收到: ") + kLineBreak +
                     QStringLiteral("    ") + cAutoComm::GetHEXString(outData));
    isContinue = false;
    if (oAC_ == nullptr)
        return;
    SelectPort(oAC_->ComPort());
    SelectBaudrate(oAC_->Baudrate());
}

void DetectionPanel::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK) {
    w_.AppendMonitor(QCoreApplication::translate("frmMain", "完成检测: COM-%1, 波特率 = %2, ")
                         .arg(CurCommPort)
                         .arg(CurBaudrate) +
                     (isOK ? QCoreApplication::translate("frmMain", "通讯正常")
                           : QCoreApplication::translate("frmMain", "通讯超时")));
}

void DetectionPanel::oAC_AllOK() {
    w_.AppendMonitor(QCoreApplication::translate("frmMain", "检测完成!"));
    ReleaseEngine();
    w_.form().setEnabled(kCommand1, true);
    w_.SetButtonState();
}

void DetectionPanel::SelectPort(std::int32_t port) {
    FormState& f = w_.form();
    const qsizetype i = f.get("ComboPort").items.indexOf(QStringLiteral("COM%1").arg(port));
    if (i >= 0)
        f.setListIndex("ComboPort", static_cast<int>(i));
}

void DetectionPanel::SelectBaudrate(std::int32_t rate) {
    if (rate <= 0)
        return;
    FormState& f = w_.form();
    const QStringList& items = f.get("Combt").items;
    for (int i = 0; i < items.size(); ++i) {
        const std::optional<double> v = TextToNumber(items[i]);
        if (v && *v == rate) {
            f.setListIndex("Combt", i);
            return;
        }
    }
}

}  // namespace tqm
