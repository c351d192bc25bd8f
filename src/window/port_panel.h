#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "records/operation_record.h"
#include "serial/ccomm.h"
#include "serial/event.h"
#include "window/click_table.h"
#include "window/form_state.h"
#include "window/network_ports.h"
#include "window/platform.h"
#include "window/port_panel_interface.h"

namespace tqm {

class RequestCycle;
class ParameterGroups;
class MonitorLog;

// The main window's port panel (the system's name for it is the form's, frmMain): the port
// list, 打开 / 关闭 / 清空, the serial object from Load to Unload, the port lost and the ports
// that come and go. The widget layer forwards clicks, typing, picks and focus changes here.
//
// It is handed the pieces beside it (the form, the click table, the monitor, the request cycle,
// the parameter groups), which MainWindowLogic (src/mainwindow) builds and owns; none of them
// knows this class.
class frmMainLogic final : public PortPanel {
  public:
    frmMainLogic(Platform& platform, FormState& form, ClickTable& clicks, MonitorLog& monitor,
                 RequestCycle& requests, ParameterGroups& groups);
    ~frmMainLogic() override;
    frmMainLogic(const frmMainLogic&) = delete;
    frmMainLogic& operator=(const frmMainLogic&) = delete;

    FormState& form() { return form_; }
    const FormState& form() const { return form_; }
    Platform& platform() { return platform_; }

    // The serial object; exists from Load to Unload.
    cComm* oComm() { return oComm_.get(); }

    void Load();
    void Unload();
    bool loaded() const { return oComm_ != nullptr; }

    // A button of the window was clicked (by control name); unknown names do nothing.
    void Click(const QString& name);
    // The keyboard focus left a control.
    void FocusLeft(const QString& name);
    // Handlers for Click, registered by the parts of the window (groups, detection).
    void RegisterClick(const QString& name, std::function<void()> handler);
    ClickTable& clicks() { return clicks_; }

    void SetButtonState() override;
    void AppendMonitor(const QString& text);
    // What the monitor box writes beyond showing it: time stamps, the session's log, the file.
    MonitorLog& monitor() { return monitor_; }

    RequestCycle& requests() { return requests_; }

    // The network lines of the port list, kept in the settings ([Ports], [PortNames]).
    const NetworkPorts& networkPorts() const { return networkPorts_; }
    // Adds one from the dialog's form: listed at once and selected while the port is closed;
    // nullopt with the reason otherwise.
    std::optional<NetworkPortEntry> AddNetworkPort(const NetworkPortForm& form, QString& why);
    // Removes one; false with the reason for the open port or a number that is none.
    bool RemoveNetworkPort(int number, QString& why);

    // Where every write of a setting from the groups leaves its record (null: nowhere), with
    // the station and operator of the settings' [Records]; `now` gives the records' times.
    void setRecordSink(
        RecordSink* sink,
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); });

  private:
    void Open();
    void Close();
    void Clear();
    void PortLost();
    // A lost network line is connected again at once; false when that fails.
    bool Reconnect(std::int32_t port);
    void FillPortList();
    // The port list follows the devices that come and go (see FollowPorts in the .cpp).
    void FollowPorts();
    void ShowPortList();
    void RestoreSelections();
    // The lists that only a closed port may change (baud, stop bits, parity, detection).
    void SetLineListsEnabled(bool on);
    // The port list takes the settings' network lines (and shows itself).
    void ListNetworkPorts();

    Platform& platform_;
    FormState& form_;
    ClickTable& clicks_;
    MonitorLog& monitor_;
    RequestCycle& requests_;
    ParameterGroups& groups_;
    std::unique_ptr<cComm> oComm_;
    NetworkPorts networkPorts_;
    int logFailedConn_ = 0;
    int lostConn_ = 0;
    int portsConn_ = 0;
    QMap<int, QString> listed_;  // the port list: number -> device (its tool tip)
    QMap<int, QString> seen_;    // the ports present at the last look
};

}  // namespace tqm
