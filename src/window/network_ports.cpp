#include "window/network_ports.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

namespace tqm {

namespace {

const QString kPortsSection = QStringLiteral("Ports");
const QString kNamesSection = QStringLiteral("PortNames");

QString Key(int number) {
    return QStringLiteral("COM%1").arg(number);
}

// A host name as DNS spells one (letters, digits and hyphens in dot-separated labels of at most
// 63 characters, none beginning or ending with a hyphen), or an IPv4 or IPv6 address. Text made
// only of digits and dots is an IPv4 address or nothing: 10.0.0.300 is a typing error, not a name.
bool ValidHost(const QString& host) {
    if (host.size() > 253)
        return false;
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    QHostAddress address;
    if (dotted.match(host).hasMatch())
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
    if (host.contains(QLatin1Char(':')))
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return name.match(host).hasMatch();
}

}  // namespace

QMap<int, QString> ListedNetworkPorts(const SettingsStore& settings) {
    QMap<int, QString> ports;
    for (int n = 1; n <= NetworkPorts::kLastNumber; ++n) {
        const QString device = settings.GetSetting(kPortsSection, Key(n), QString()).trimmed();
        if (IsNetworkDevice(device))
            ports.insert(n, device);
    }
    return ports;
}

NetworkPorts::NetworkPorts(SettingsStore& settings, PComm& sio) : settings_(settings), sio_(sio) {}

QString NetworkPorts::DeviceOf(NetworkAddress::Kind kind, const QString& host, quint16 port) {
    const QString scheme = kind == NetworkAddress::Kind::ModbusTcp ? QStringLiteral("mbtcp://")
                                                                   : QStringLiteral("tcp://");
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1%2:%3").arg(scheme, shownHost).arg(port);
}

QList<NetworkPortEntry> NetworkPorts::Entries() const {
    QList<NetworkPortEntry> entries;
    const QMap<int, QString> listed = ListedNetworkPorts(settings_);
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        NetworkPortEntry e;
        e.number = it.key();
        e.device = it.value();
        QString why;
        // A hand-written entry that does not parse is still listed: its open says why it fails.
        if (const auto a = ParseNetworkDevice(e.device, why))
            e.address = *a;
        e.name = settings_.GetSetting(kNamesSection, Key(e.number), QString());
        entries << e;
    }
    return entries;
}

std::optional<NetworkPortEntry> NetworkPorts::Entry(int number) const {
    for (const NetworkPortEntry& e : Entries()) {
        if (e.number == number)
            return e;
    }
    return std::nullopt;
}

QString NetworkPorts::FormError(const NetworkPortForm& form, NetworkAddress& address) const {
    const QString name = form.name.trimmed();
    if (name.isEmpty())
        return QCoreApplication::translate("NetworkPorts", "请输入名称!");
    if (name.size() > kMaxNameLength)
        return QCoreApplication::translate("NetworkPorts", "名称过长 (最多 %1 个字符)!")
            .arg(kMaxNameLength);
    QString host = form.host.trimmed();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return QCoreApplication::translate("NetworkPorts", "请输入主机名或 IP 地址!");
    if (!ValidHost(host))
        return QCoreApplication::translate("NetworkPorts", "主机名或 IP 地址无效: %1").arg(host);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString portText = form.port.trimmed();
    const int port = digits.match(portText).hasMatch() ? portText.toInt() : -1;
    if (port < 1 || port > 65535)
        return QCoreApplication::translate("NetworkPorts", "端口号须在 1 到 65535 之间!");
    const QString device = DeviceOf(form.kind, host, static_cast<quint16>(port));
    for (const NetworkPortEntry& e : Entries()) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return QCoreApplication::translate("NetworkPorts", "名称已存在: %1 (COM%2)")
                .arg(e.name)
                .arg(e.number);
        if (e.device.compare(device, Qt::CaseInsensitive) == 0)
            return QCoreApplication::translate("NetworkPorts", "%1 已添加为 COM%2")
                .arg(device)
                .arg(e.number);
    }
    QString why;
    const auto parsed = ParseNetworkDevice(device, why);
    if (!parsed)
        return QCoreApplication::translate("NetworkPorts", "主机名或 IP 地址无效: %1").arg(host);
    address = *parsed;
    return {};
}

int NetworkPorts::FreeNumber() const {
    for (int n = kFirstNumber; n <= kLastNumber; ++n) {
        if (settings_.GetSetting(kPortsSection, Key(n), QString()).trimmed().isEmpty() &&
            sio_.sio_devicePath(n).isEmpty())
            return n;
    }
    return 0;
}

std::optional<NetworkPortEntry> NetworkPorts::Add(const NetworkPortForm& form, QString& why) {
    NetworkPortEntry e;
    why = FormError(form, e.address);
    if (!why.isEmpty())
        return std::nullopt;
    e.number = FreeNumber();
    if (e.number == 0) {
        why = QCoreApplication::translate("NetworkPorts",
                                          "没有空闲的端口号 (COM%1 … COM%2 均已使用)!")
                  .arg(kFirstNumber)
                  .arg(kLastNumber);
        return std::nullopt;
    }
    e.name = form.name.trimmed();
    e.device = DeviceOf(e.address.kind, e.address.host, e.address.port);
    settings_.SaveSetting(kPortsSection, Key(e.number), e.device);
    settings_.SaveSetting(kNamesSection, Key(e.number), e.name);
    Changed.raise();
    return e;
}

bool NetworkPorts::Remove(int number) {
    if (!Entry(number))
        return false;
    settings_.DeleteSetting(kPortsSection, Key(number));
    settings_.DeleteSetting(kNamesSection, Key(number));
    Changed.raise();
    return true;
}

}  // namespace tqm
