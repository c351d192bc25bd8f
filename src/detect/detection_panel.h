#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "detect/cautocomm.h"
#include "module/request.h"
#include "rtu/bytes.h"

namespace tqm {

class ClickTable;
class cComm;
class FormState;
class MonitorLog;
class PortPanel;
class RequestCycle;

// The main window's side of auto-detection: the button Command1 (shown in the extended view)
// starts a scan on the window's serial object and request cycle and, while the scan runs, stops
// it. The engine's reports go to the monitor box, with every frame the line brings during the
// scan after "收到:"; a credited try selects its port and rate in the port panel and, when the
// answer is the module's reply to the probe, names the module's station address and baud rate
// and puts the address into Slaveaddr. The parameter groups' buttons are locked while a scan
// runs, so no request of theirs goes out at a rate being tried. The user then opens the port as
// usual.
//
// The panel tells the request cycle that a scan owns the line (its own monitor lines then stand
// instead of the cycle's); it writes to the monitor and the form, and nothing else of the window.
class DetectionPanel {
  public:
    // Probe: a broadcast read of the five registers from 0x0000.
    static Request ProbeRequest() { return ReadRequest(0, 0, 5); }

    DetectionPanel(PortPanel& panel, FormState& form, ClickTable& clicks, RequestCycle& requests,
                   MonitorLog& monitor);
    ~DetectionPanel();
    DetectionPanel(const DetectionPanel&) = delete;
    DetectionPanel& operator=(const DetectionPanel&) = delete;

    // The window's engine: one from load to the first scan, a new one for each scan, none
    // between the end of a scan and the next, or after unload.
    cAutoComm* oAC() { return oAC_.get(); }
    bool scanning() const { return oAC_ != nullptr && oAC_->running(); }

    void Command1_Click();

    // What the module's reply to the probe says about it: registers 0x0001 (station address)
    // and 0x0003 (baud rate, as a position of the module's baud list), read the way the
    // parameter groups read them. Empty unless the answer is a well-formed reply to the probe
    // (CRC right, function 03, ten data bytes).
    struct ModuleInfo {
        std::int32_t address = 0;
        int baudPosition = 0;
        QString baudText;  // the entry of the module's baud list; empty past its end
    };
    static std::optional<ModuleInfo> DecodeProbeAnswer(const Bytes& answer,
                                                       const QStringList& moduleBauds);

  private:
    void NewEngine();
    void ReleaseEngine();
    void WatchComm();
    void UnwatchComm();
    void DropUnclaimedBurst();
    void ShowFrame(const Bytes& frame);
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_RecvData(Bytes& outData, bool& isContinue);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_AllOK();
    void SelectPort(std::int32_t port);
    // A tcp:// or mbtcp:// line: its rate is the device server's.
    bool NetworkPort(std::int32_t port) const;
    // Selects the first entry of Combt that reads as `rate`; false when there is none.
    bool SelectBaudrate(std::int32_t rate);
    void ReportModule(const Bytes& answer, std::int32_t tryRate);
    void LockGroups(bool locked);

    PortPanel& panel_;
    FormState& form_;
    RequestCycle& requests_;
    MonitorLog& monitor_;
    std::unique_ptr<cAutoComm> oAC_;
    int frameConn_ = 0;
    int loadedConn_ = 0;
    int unloadingConn_ = 0;
    cComm* watchedComm_ = nullptr;
    int commConn_ = 0;
    // The window keeps the click handler; it must not reach a panel that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tqm
