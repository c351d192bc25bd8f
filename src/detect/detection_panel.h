#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "detect/cautocomm.h"
#include "rtu/bytes.h"

namespace tqm {

class frmMainLogic;

// The main window's side of auto-detection: the hidden button Command1 starts a scan with the
// window's serial object and Timer1, the engine's reports go to the monitor box, and an answer
// selects its port and rate in the port panel. The user then opens the port as usual.
class DetectionPanel {
  public:
    // Probe: a broadcast read of the five registers from 0x0000.
    static const QString kProbeCommand;

    explicit DetectionPanel(frmMainLogic& window);
    ~DetectionPanel();
    DetectionPanel(const DetectionPanel&) = delete;
    DetectionPanel& operator=(const DetectionPanel&) = delete;

    // The window's engine: one from load to the first scan, a new one for each scan, none
    // between the end of a scan and the next, or after unload.
    cAutoComm* oAC() { return oAC_.get(); }
    bool scanning() const { return oAC_ != nullptr && oAC_->running(); }

    void Command1_Click();

  private:
    void NewEngine();
    void ReleaseEngine();
    void WatchComm();
    void UnwatchComm();
    void DropUnclaimedBurst();
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_RecvData(Bytes& outData, bool& isContinue);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_AllOK();
    void SelectPort(std::int32_t port);
    void SelectBaudrate(std::int32_t rate);

    frmMainLogic& w_;
    std::unique_ptr<cAutoComm> oAC_;
    int loadedConn_ = 0;
    int unloadingConn_ = 0;
    cComm* watchedComm_ = nullptr;
    int commConn_ = 0;
    // The window keeps the click handler; it must not reach a panel that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tqm
