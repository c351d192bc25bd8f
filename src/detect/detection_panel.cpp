#include "detect/detection_panel.h"

#include <QCoreApplication>

#include "rtu/frame_helpers.h"
#include "rtu/number_parsing.h"
#include "serial/ccomm.h"
#include "serial/network_line.h"
#include "window/click_table.h"
#include "window/control_names.h"
#include "window/control_spec.h"
#include "window/form_state.h"
#include "window/group_tables.h"
#include "window/monitor_log.h"
#include "window/port_panel_interface.h"
#include "window/request_cycle.h"

namespace tqm {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The probe's reply: address, function 03, byte count 10, registers 0x0000 ... 0x0004 high byte
// first, CRC. Register 0x0001 is at positions 5 and 6, register 0x0003 at 9 and 10; the baud
// group reads only the low byte of its register.
constexpr std::size_t kProbeAnswerBytes = 15;
constexpr std::size_t kAddressHigh = 5;
constexpr std::size_t kAddressLow = 6;
constexpr std::size_t kBaudLow = 10;

// The caption the button starts with, in the window's language, as the form first shows it.
QString Command1Caption() {
    const ControlSpec* row = FindControl(names::kCommand1);
    return row != nullptr ? TrControl(row->parent, row->text) : QString();
}

}  // namespace

DetectionPanel::DetectionPanel(PortPanel& panel, FormState& form, ClickTable& clicks,
                               RequestCycle& requests, MonitorLog& monitor)
    : panel_(panel), form_(form), requests_(requests), monitor_(monitor) {
    const std::weak_ptr<bool> alive = alive_;
    clicks.Register(names::kCommand1, [this, alive] {
        if (!alive.expired())
            Command1_Click();
    });
    // The window's first engine exists from load on but is never started.
    loadedConn_ = panel_.Loaded.connect([this] {
        NewEngine();
        WatchComm();
    });
    unloadingConn_ = panel_.Unloading.connect([this] {
        ReleaseEngine();
        UnwatchComm();
    });
    frameConn_ = requests_.exchange().FrameReceived.connect(
        [this](const Bytes& frame, LineExchange::FrameRole) { ShowFrame(frame); });
}

DetectionPanel::~DetectionPanel() {
    ReleaseEngine();
    UnwatchComm();
    requests_.exchange().FrameReceived.disconnect(frameConn_);
    panel_.Loaded.disconnect(loadedConn_);
    panel_.Unloading.disconnect(unloadingConn_);
}

void DetectionPanel::NewEngine() {
    oAC_ = std::make_unique<cAutoComm>(requests_);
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
    requests_.setScanning(false);
}

void DetectionPanel::WatchComm() {
    UnwatchComm();
    watchedComm_ = requests_.comm();
    if (watchedComm_ != nullptr)
        commConn_ = watchedComm_->OnComm.connect([this] { DropUnclaimedBurst(); });
}

void DetectionPanel::UnwatchComm() {
    if (watchedComm_ != nullptr)
        watchedComm_->OnComm.disconnect(commConn_);
    watchedComm_ = nullptr;
    commConn_ = 0;
}

void DetectionPanel::DropUnclaimedBurst() {
    // The exchange takes every byte as it is read, the scan's included; nobody takes the serial
    // object's burst buffer, which would otherwise fill up.
    if (watchedComm_ != nullptr && watchedComm_->DataLen() > 0)
        watchedComm_->GetData();
}

void DetectionPanel::ShowFrame(const Bytes& frame) {
    // The request cycle shows nothing of a scan's line: every frame it brings stands here, an
    // answer that credits a try or not.
    if (!scanning())
        return;
    monitor_.Append(QCoreApplication::translate("frmMain", "收到: ") + kLineBreak +
                    QStringLiteral("    ") + cAutoComm::GetHEXString(frame));
}

void DetectionPanel::Command1_Click() {
    FormState& f = form_;
    cComm* oComm = requests_.comm();
    // The button can only be pressed while it is enabled; during a scan it stops the scan.
    if (oComm == nullptr || !f.enabled(names::kCommand1))
        return;
    if (scanning()) {
        oAC_->StopAutoDetect();
        return;
    }

    if (f.has(names::kCH1))
        f.setText(names::kCH1, " ");
    if (f.has(names::kBt))
        f.setListIndex(names::kBt, 0);
    if (f.has(names::kJust1))
        f.setText(names::kJust1, " ");
    if (f.has(names::kFhGPRSaddr))
        f.setText(names::kFhGPRSaddr, " ");

    NewEngine();
    // Whatever still waited in the exchange was the closed port's; the scan's lines stand in
    // the monitor instead of the request cycle's.
    requests_.Reset(Outcome::Kind::Cancelled);
    requests_.setScanning(true);
    // The engine opens and closes the window's port for every try; an Open pressed meanwhile
    // would fight it for the port, so Open waits for the end of the scan, and a group's
    // request would go out at whatever rate is being tried, so the groups wait as well.
    panel_.SetButtonState();
    f.setEnabled(names::kCmdOpenPort, false);
    LockGroups(true);
    f.setText(names::kCommand1, QCoreApplication::translate("DetectionPanel", "停止查找"));
    // The first try begins at once, and with no port to open the whole scan ends here.
    oAC_->StartAutoDetect(ProbeRequest());
}

void DetectionPanel::LockGroups(bool locked) {
    FormState& f = form_;
    for (const ButtonRow& row : GroupButtons()) {
        const QString name = QString::fromUtf8(row.button);
        if (f.has(name))
            f.setEnabled(name, !locked);
    }
}

bool DetectionPanel::NetworkPort(std::int32_t port) const {
    const cComm* comm = requests_.comm();
    return comm != nullptr && IsNetworkDevice(comm->DevicePath(port));
}

void DetectionPanel::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate) {
    // The try's rate only sizes its waits there: the line's rate is the device server's.
    if (NetworkPort(CurCommPort)) {
        monitor_.Append(QCoreApplication::translate(
                            "DetectionPanel", "开始检测: COM-%1, 网络端口 (波特率由设备服务器设定)")
                            .arg(CurCommPort));
        return;
    }
    monitor_.Append(QCoreApplication::translate("frmMain", "开始检测: COM-%1, 波特率 = %2")
                        .arg(CurCommPort)
                        .arg(CurBaudrate));
}

void DetectionPanel::oAC_RecvData(Bytes& outData, bool& isContinue) {
    // The answer stands in the monitor already, as the exchange brought it.
    isContinue = false;
    if (oAC_ == nullptr)
        return;
    SelectPort(oAC_->ComPort());
    ReportModule(outData, oAC_->Baudrate());
}

std::optional<DetectionPanel::ModuleInfo> DetectionPanel::DecodeProbeAnswer(
    const Bytes& answer, const QStringList& moduleBauds) {
    if (answer.size() != kProbeAnswerBytes ||
        !CheckCRC(answer, static_cast<std::int16_t>(answer.size())) || answer[1] != 0x03 ||
        answer[2] != 0x0A)
        return std::nullopt;
    ModuleInfo m;
    m.address = (answer[kAddressHigh] << 8) | answer[kAddressLow];
    m.baudPosition = answer[kBaudLow];
    if (m.baudPosition < moduleBauds.size())
        m.baudText = moduleBauds[m.baudPosition];
    return m;
}

void DetectionPanel::ReportModule(const Bytes& answer, std::int32_t tryRate) {
    FormState& f = form_;
    const bool network = oAC_ != nullptr && NetworkPort(oAC_->ComPort());
    // The rate is the one the try proved: the module answered two probes there. Over a network
    // port the try proves none, and the rate chosen stays.
    if (!network)
        SelectBaudrate(tryRate);
    const std::optional<ModuleInfo> m =
        DecodeProbeAnswer(answer, f.has(names::kBt) ? f.items(names::kBt) : QStringList{});
    if (!m)
        return;
    if (f.has(names::kSlaveaddr))
        f.setText(names::kSlaveaddr, QString::number(m->address));
    if (network) {
        monitor_.Append(
            QCoreApplication::translate(
                "DetectionPanel", "模块: 地址 = %1, 波特率由设备服务器设定 (波特率寄存器 = %2)")
                .arg(m->address)
                .arg(TextToNumber(m->baudText) ? m->baudText : QString::number(m->baudPosition)));
        return;
    }

    const std::optional<double> named = TextToNumber(m->baudText);
    const std::int32_t namedRate = named ? static_cast<std::int32_t>(*named) : 0;
    if (namedRate <= 0) {
        monitor_.Append(
            QCoreApplication::translate("DetectionPanel", "模块: 地址 = %1, 波特率代码 = %2 (不明)")
                .arg(m->address)
                .arg(m->baudPosition));
        return;
    }
    QString line = QCoreApplication::translate("DetectionPanel", "模块: 地址 = %1, 波特率 = %2")
                       .arg(m->address)
                       .arg(tryRate);
    // A rate written to the module takes effect at its next restart; until then the register
    // names a rate the module does not talk at yet.
    if (namedRate != tryRate)
        line += QCoreApplication::translate("DetectionPanel", " (波特率寄存器 = %1, 重启后生效)")
                    .arg(namedRate);
    monitor_.Append(line);
}

void DetectionPanel::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK) {
    const QString outcome = isOK ? QCoreApplication::translate("frmMain", "通讯正常")
                                 : QCoreApplication::translate("frmMain", "通讯超时");
    if (NetworkPort(CurCommPort)) {
        monitor_.Append(
            QCoreApplication::translate("DetectionPanel", "完成检测: COM-%1, 网络端口, ")
                .arg(CurCommPort) +
            outcome);
        return;
    }
    monitor_.Append(QCoreApplication::translate("frmMain", "完成检测: COM-%1, 波特率 = %2, ")
                        .arg(CurCommPort)
                        .arg(CurBaudrate) +
                    (isOK ? QCoreApplication::translate("frmMain", "通讯正常")
                          : QCoreApplication::translate("frmMain", "通讯超时")));
}

void DetectionPanel::oAC_AllOK() {
    const bool stopped = oAC_ != nullptr && oAC_->Stopped();
    monitor_.Append(stopped ? QCoreApplication::translate("DetectionPanel", "检测已停止!")
                            : QCoreApplication::translate("frmMain", "检测完成!"));
    ReleaseEngine();
    FormState& f = form_;
    f.setEnabled(names::kCommand1, true);
    f.setText(names::kCommand1, Command1Caption());
    LockGroups(false);
    panel_.SetButtonState();
}

void DetectionPanel::SelectPort(std::int32_t port) {
    FormState& f = form_;
    const qsizetype i = f.get(names::kComboPort).items.indexOf(QStringLiteral("COM%1").arg(port));
    if (i >= 0)
        f.setListIndex(names::kComboPort, static_cast<int>(i));
}

bool DetectionPanel::SelectBaudrate(std::int32_t rate) {
    if (rate <= 0)
        return false;
    FormState& f = form_;
    const QStringList& items = f.get(names::kCombt).items;
    for (int i = 0; i < items.size(); ++i) {
        const std::optional<double> v = TextToNumber(items[i]);
        if (v && *v == rate) {
            f.setListIndex(names::kCombt, i);
            return true;
        }
    }
    return false;
}

}  // namespace tqm
