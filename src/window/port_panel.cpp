#include "window/port_panel.h"
#include "window/control_names.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <optional>
#include <utility>
#include <vector>

#include "serial/network_line.h"
#include "settings/record_settings.h"
#include "window/control_spec.h"
#include "window/monitor_log.h"
#include "window/parameter_groups.h"
#include "window/request_cycle.h"

namespace tqm {

namespace {

const QString kSection = QStringLiteral("Config");
const QString kComPortKey = QStringLiteral("ComPort");
const QString kBaudrateKey = QStringLiteral("Baudrate");
const QString kLineBreak = QStringLiteral("\r\n");

// Only whole decimal numbers that fit an int count; anything else a hand-edited or damaged
// settings file may hold selects nothing rather than a surprising entry.
std::optional<int> WholeNumber(const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// "COM12" -> 12; nullopt for any other text.
std::optional<int> PortNumberOf(const QString& entry) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,9})$"));
    const auto m = com.match(entry);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

}  // namespace

frmMainLogic::frmMainLogic(Platform& platform, FormState& form, ClickTable& clicks,
                           MonitorLog& monitor, RequestCycle& requests, ParameterGroups& groups)
    : platform_(platform),
      form_(form),
      clicks_(clicks),
      monitor_(monitor),
      requests_(requests),
      groups_(groups),
      networkPorts_(platform.settings, platform.sio) {
    clicks_.Register(names::kCmdOpenPort, [this] { Open(); });
    clicks_.Register(names::kCmdClosePort, [this] { Close(); });
    clicks_.Register(names::kCommand23, [this] { Clear(); });

    logFailedConn_ = monitor_.LogFileFailed.connect([this](const QString& path) {
        platform_.dialogs.Show(
            Dialogs::Icon::Warning,
            QCoreApplication::translate("MonitorLog", "日志文件写入失败!") + kLineBreak + path);
    });
}

frmMainLogic::~frmMainLogic() {
    monitor_.LogFileFailed.disconnect(logFailedConn_);
    if (platform_.ports && portsConn_)
        platform_.ports->Changed.disconnect(portsConn_);
    if (oComm_) {
        // Whoever listens to Unloading may be gone by now: release quietly. Destroying the
        // serial object stops its poll timer and closes the port.
        requests_.Attach(nullptr);
        oComm_->OnLost.disconnect(lostConn_);
        oComm_.reset();
    }
}

void frmMainLogic::Load() {
    if (oComm_)
        return;
    requests_.AllowMonitor = true;

    oComm_ = std::make_unique<cComm>(platform_.sio, platform_.clock);
    requests_.Attach(oComm_.get());
    lostConn_ = oComm_->OnLost.connect([this] { PortLost(); });

    form_.setListIndex(names::kStopBit, 0);
    form_.setListIndex(names::kParity, 0);
    oComm_->InitObject(platform_.timerPCComm);
    SetButtonState();
    FillPortList();
    RestoreSelections();
    if (platform_.ports) {
        seen_ = platform_.ports->PresentPorts();
        portsConn_ = platform_.ports->Changed.connect([this] { FollowPorts(); });
    }
    monitor_.Start();
    if (monitor_.storedLogToFile()) {
        QString error;
        if (!monitor_.setLogToFile(true, &error))
            platform_.dialogs.Show(
                Dialogs::Icon::Warning,
                QCoreApplication::translate("MonitorLog", "无法记录到文件!") + kLineBreak + error);
    }
    Loaded.raise();
}

void frmMainLogic::FillPortList() {
    std::vector<std::int32_t> list;
    const std::int32_t n = oComm_->GetComPortList(list);
    // A port the settings or the system name but that cannot be used is named with the reason,
    // so that a missing permission or a wrong [Ports] entry is not a silent gap in the list.
    QStringList unusable;
    for (const cComm::UnusablePort& u : oComm_->UnusablePorts())
        unusable << QCoreApplication::translate("frmMain", "无法使用 COM%1 (%2): %3")
                        .arg(u.port)
                        .arg(u.device, u.why.isEmpty() ? QStringLiteral("?") : u.why);
    if (n <= 0) {
        QString text = QCoreApplication::translate("frmMain", "未发现串口!");
        for (const QString& line : unusable)
            text += kLineBreak + line;
        platform_.dialogs.Show(Dialogs::Icon::Information, text,
                               QCoreApplication::translate("frmMain", "警告"));
        ListNetworkPorts();
        return;
    }
    for (const QString& line : unusable)
        monitor_.Append(line);
    listed_.clear();
    for (std::int32_t i = 0; i < n && std::size_t(i) < list.size(); ++i)
        listed_.insert(list[std::size_t(i)], oComm_->DevicePath(list[std::size_t(i)]));
    ListNetworkPorts();
}

void frmMainLogic::ShowPortList() {
    QStringList entries;
    QStringList devices;
    QMap<int, QString> names;
    for (const NetworkPortEntry& e : networkPorts_.Entries())
        names.insert(e.number, e.name);
    for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
        entries << QStringLiteral("COM") + QString::number(it.key());
        if (IsNetworkDevice(it.value())) {
            const QString name = names.value(it.key());
            devices << (name.isEmpty() ? it.value()
                                       : QStringLiteral("%1: %2").arg(name, it.value()));
            continue;
        }
        // Outside Windows "COM3" means nothing by itself; the device tells the ports apart. A USB
        // adapter's latency timer delays every answer: worth knowing before a survey.
        const std::optional<int> latency =
            platform_.adapterLatencyMs ? platform_.adapterLatencyMs(it.value()) : std::nullopt;
        devices << (latency ? QCoreApplication::translate("frmMain", "%1 (USB 延迟定时器 %2 ms)")
                                  .arg(it.value())
                                  .arg(*latency)
                            : it.value());
    }
    form_.ReplaceItems(names::kComboPort, entries, devices);
}

// Devices that appeared since the last look join the list under their numbers, which never move
// while the tool runs; entries whose device has gone leave it. Nothing is opened to find out:
// the load's list came from opening every port, and a device that could not be opened then
// (busy) joins only when it comes again. The port open from the panel keeps its entry until the
// loss is noticed and the port closed (PortLost). The selection stays on its entry.
void frmMainLogic::FollowPorts() {
    if (!oComm_ || !platform_.ports)
        return;
    const QMap<int, QString>& present = platform_.ports->PresentPorts();
    const bool panelOpen = oComm_->PortOpen() && form_.enabled(names::kCmdClosePort);
    const int openPort = panelOpen ? oComm_->Port().PortNo : 0;
    QMap<int, QString> next;
    const QMap<int, QString> network = ListedNetworkPorts(platform_.settings);
    for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
        if (present.value(it.key()) == it.value() || it.key() == openPort ||
            network.value(it.key()) == it.value())
            next.insert(it.key(), it.value());
    }
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (seen_.value(it.key()) != it.value())
            next.insert(it.key(), it.value());
    }
    seen_ = present;
    if (next == listed_)
        return;
    listed_ = next;
    ShowPortList();
}

void frmMainLogic::RestoreSelections() {
    if (form_.listCount(names::kComboPort) > 0) {
        const auto v =
            WholeNumber(platform_.settings.GetSetting(kSection, kComPortKey, QStringLiteral("0")));
        if (v && *v >= 1 && *v <= form_.listCount(names::kComboPort))
            form_.setListIndex(names::kComboPort, *v - 1);
    }
    // An index outside the list selects nothing.
    const auto b =
        WholeNumber(platform_.settings.GetSetting(kSection, kBaudrateKey, QStringLiteral("0")));
    form_.setListIndex(names::kCombt, b ? *b : -1);
}

void frmMainLogic::Unload() {
    if (!oComm_)
        return;
    if (platform_.ports && portsConn_) {
        platform_.ports->Changed.disconnect(portsConn_);
        portsConn_ = 0;
    }
    Unloading.raise();
    const bool wasOpen = oComm_->PortOpen();
    oComm_->CloseComm();
    if (wasOpen)
        PortClosed.raise();
    platform_.Timer1.setEnabled(false);
    requests_.Attach(nullptr);
    oComm_->OnLost.disconnect(lostConn_);
    oComm_.reset();
    // What was logged up to here is the session; nothing is saved after the window closes.
    monitor_.End();
}

void frmMainLogic::Click(const QString& name) {
    clicks_.Press(name);
}

void frmMainLogic::FocusLeft(const QString& name) {
    groups_.FocusLeft(name);
}

void frmMainLogic::RegisterClick(const QString& name, std::function<void()> handler) {
    clicks_.Register(name, std::move(handler));
}

void frmMainLogic::SetButtonState() {
    const bool open = oComm_ && oComm_->PortOpen();
    form_.setEnabled(names::kComboPort, !open);
    form_.setEnabled(names::kCmdOpenPort, !open);
    form_.setEnabled(names::kCmdClosePort, open);
}

void frmMainLogic::SetLineListsEnabled(bool on) {
    form_.setEnabled(names::kCombt, on);
    form_.setEnabled(names::kStopBit, on);
    form_.setEnabled(names::kParity, on);
    form_.setEnabled(names::kCommand1, on);
}

void frmMainLogic::setRecordSink(RecordSink* sink, std::function<QDateTime()> now) {
    const RecordSettings s = LoadRecordSettings(platform_.settings);
    groups_.setRecords(sink, RecordAuthor{s.station, s.operatorName}, std::move(now));
}

void frmMainLogic::AppendMonitor(const QString& text) {
    monitor_.Append(text);
}

void frmMainLogic::Open() {
    if (!oComm_)
        return;
    const QString entry = form_.text(names::kComboPort);
    if (entry.isEmpty())
        return;
    const auto port = PortNumberOf(entry);
    if (!port)
        return;
    // A baud list that selects nothing reads as 0, which no port accepts (result 3).
    const std::int32_t baud = form_.text(names::kCombt).toInt();
    const std::int32_t result = oComm_->OpenComm(*port, baud, form_.listIndex(names::kStopBit),
                                                 form_.listIndex(names::kParity));
    SetButtonState();

    platform_.settings.SaveSetting(kSection, kComPortKey,
                                   QString::number(form_.listIndex(names::kComboPort) + 1));
    platform_.settings.SaveSetting(kSection, kBaudrateKey,
                                   QString::number(form_.listIndex(names::kCombt)));

    // The line settings stay locked only while a port is actually open; after a failure the
    // technician must be able to pick another rate or port and try again.
    SetLineListsEnabled(!oComm_->PortOpen());

    if (result == cComm::Failed) {
        QString text = QCoreApplication::translate("frmMain", "串口打开失败!");
        const QString reason = oComm_->LastOpenError();
        if (!reason.isEmpty())
            text += kLineBreak + reason;
        platform_.dialogs.Show(Dialogs::Icon::Warning, text);
    } else if (result == cComm::UnknownBaud) {
        platform_.dialogs.Show(Dialogs::Icon::Warning,
                               QCoreApplication::translate("frmMain", "不支持该波特率!"));
    }
}

void frmMainLogic::Close() {
    if (!oComm_)
        return;
    oComm_->CloseComm();
    SetButtonState();
    SetLineListsEnabled(true);
    // An entry kept while its port was open leaves once the port is closed.
    FollowPorts();
    PortClosed.raise();
}

// The settings' network lines join the list (a hand-written [Ports] entry too, whatever the
// back-end knows of it); nothing is opened to list them.
void frmMainLogic::ListNetworkPorts() {
    const QMap<int, QString> network = ListedNetworkPorts(platform_.settings);
    for (auto it = network.cbegin(); it != network.cend(); ++it)
        listed_.insert(it.key(), it.value());
    ShowPortList();
}

std::optional<NetworkPortEntry> frmMainLogic::AddNetworkPort(const NetworkPortForm& form,
                                                             QString& why) {
    std::optional<NetworkPortEntry> added = networkPorts_.Add(form, why);
    if (!added)
        return std::nullopt;
    ListNetworkPorts();
    // The list is locked while a port is open: the new entry waits there, the selection stays.
    if (form_.enabled(names::kComboPort))
        form_.setListIndex(
            names::kComboPort,
            static_cast<int>(form_.items(names::kComboPort)
                                 .indexOf(QStringLiteral("COM%1").arg(added->number))));
    return added;
}

bool frmMainLogic::RemoveNetworkPort(int number, QString& why) {
    if (oComm_ && oComm_->PortOpen() && oComm_->Port().PortNo == number) {
        why = QCoreApplication::translate("frmMain", "COM%1 正在使用, 请先关闭端口!").arg(number);
        return false;
    }
    if (!networkPorts_.Remove(number)) {
        why = QCoreApplication::translate("frmMain", "COM%1 不是网络端口!").arg(number);
        return false;
    }
    // The open port keeps its entry until it is closed, as a vanished adapter's does; it is
    // never this one (refused above).
    listed_.remove(number);
    ShowPortList();
    return true;
}

void frmMainLogic::Clear() {
    monitor_.Clear();
}

void frmMainLogic::PortLost() {
    // The serial object has closed the port already. Only a port the technician opened from
    // the panel is reported; a detection scan opens ports behind the panel's back, counts a
    // vanished one as a try without an answer, and keeps the panel closed and locked itself.
    if (!form_.enabled(names::kCmdClosePort))
        return;
    const std::int32_t port = oComm_->Port().PortNo;
    // The list's device: the back-end may no longer name one for the number.
    const bool network = IsNetworkDevice(listed_.value(port, oComm_->DevicePath(port)));
    if (network && Reconnect(port))
        return;
    SetButtonState();
    SetLineListsEnabled(true);
    FollowPorts();
    PortClosed.raise();
    if (!network) {
        platform_.dialogs.Show(Dialogs::Icon::Warning,
                               QCoreApplication::translate("frmMain", "串口已断开!"));
        return;
    }
    QString text = QCoreApplication::translate("frmMain", "网络连接断开, 重新连接失败!");
    for (const QString& why : {oComm_->LostReason(), oComm_->LastOpenError()}) {
        if (!why.isEmpty())
            text += kLineBreak + why;
    }
    platform_.dialogs.Show(Dialogs::Icon::Warning, text);
}

// A server that ends the connection (restarted, reset, a gateway closing an idle client) is
// usually there to take a new one: one attempt at once, with the settings the port was opened
// with (the panel's lists, locked while it is open). It costs at most the connect time-out;
// a server that is gone fails it and the port is reported lost.
bool frmMainLogic::Reconnect(std::int32_t port) {
    const QString why = oComm_->LostReason();
    monitor_.Append(QCoreApplication::translate("frmMain", "COM%1 连接断开: %2")
                        .arg(port)
                        .arg(why.isEmpty() ? listed_.value(port) : why));
    const std::int32_t result =
        oComm_->OpenComm(port, form_.text(names::kCombt).toInt(), form_.listIndex(names::kStopBit),
                         form_.listIndex(names::kParity));
    if (result != cComm::Opened)
        return false;
    monitor_.Append(QCoreApplication::translate("frmMain", "COM%1 已重新连接").arg(port));
    SetButtonState();
    return true;
}

}  // namespace tqm
