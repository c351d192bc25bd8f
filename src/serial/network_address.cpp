#include "serial/network_line.h"

#include <QUrl>

// The names of network lines, apart from the lines themselves (network_port.cpp, QtNetwork):
// every front end tells a network device from a serial one without loading QtNetwork.

namespace tqm {

namespace {

const QLatin1String kRawScheme("tcp://");
const QLatin1String kModbusScheme("mbtcp://");

}  // namespace

bool IsNetworkDevice(const QString& device) {
    return device.startsWith(kRawScheme, Qt::CaseInsensitive) ||
           device.startsWith(kModbusScheme, Qt::CaseInsensitive);
}

std::optional<NetworkAddress> ParseNetworkDevice(const QString& device, QString& why) {
    NetworkAddress a;
    a.kind = device.startsWith(kModbusScheme, Qt::CaseInsensitive) ? NetworkAddress::Kind::ModbusTcp
                                                                   : NetworkAddress::Kind::RawTcp;
    const QUrl url(device, QUrl::StrictMode);
    const int port = url.port(-1);
    if (!url.isValid() || url.host().isEmpty() || port < 1 || port > 65535 ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        !url.userInfo().isEmpty()) {
        why = QStringLiteral("%1: not a network port (write tcp://HOST:PORT or mbtcp://HOST:PORT)")
                  .arg(device);
        return std::nullopt;
    }
    a.host = url.host();
    a.port = static_cast<quint16>(port);
    return a;
}

}  // namespace tqm
