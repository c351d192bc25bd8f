#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "serial/event.h"
#include "serial/network_line.h"
#include "serial/pcomm.h"
#include "settings/settings_store.h"

namespace tqm {

// A network line listed in the settings: [Ports] COMn=tcp://HOST:PORT or mbtcp://HOST:PORT (the
// form tqm8lk-cli reads too), its name in [PortNames] COMn.
struct NetworkPortEntry {
    int number = 0;
    QString name;
    QString device;
    NetworkAddress address;
};

// What the technician typed into the dialog.
struct NetworkPortForm {
    NetworkAddress::Kind kind = NetworkAddress::Kind::RawTcp;
    QString host;
    QString port;
    QString name;
};

// The network ports the window lists, added and removed from its dialog: validated, numbered
// and kept in the settings store. No widget and no connection: nothing is opened to add one.
class NetworkPorts {
  public:
    // The numbers a new network line takes: above the sixteen a detection scan tries and the
    // system's adapters are kept among, so adding one never moves an adapter's number.
    static constexpr int kFirstNumber = 17;
    static constexpr int kLastNumber = 100;
    static constexpr int kMaxNameLength = 40;

    // `sio` tells which numbers the back-end has a device for (a system port's number is taken).
    NetworkPorts(SettingsStore& settings, PComm& sio);

    // Every [Ports] entry that names a network line, by number.
    QList<NetworkPortEntry> Entries() const;
    std::optional<NetworkPortEntry> Entry(int number) const;

    // Checks the form and keeps it as a new port: the entry, or nullopt with the reason in
    // `why` (the window's words, to show as they stand).
    std::optional<NetworkPortEntry> Add(const NetworkPortForm& form, QString& why);
    // Removes a network entry; false (and nothing changed) for a number that is none.
    bool Remove(int number);

    // An entry was added or removed.
    Event<> Changed;

    // The device a form names ("tcp://10.0.0.5:4001", an IPv6 host in brackets).
    static QString DeviceOf(NetworkAddress::Kind kind, const QString& host, quint16 port);

  private:
    QString FormError(const NetworkPortForm& form, NetworkAddress& address) const;
    int FreeNumber() const;

    SettingsStore& settings_;
    PComm& sio_;
};

// Every [Ports] entry of the store that names a network line: number -> device.
QMap<int, QString> ListedNetworkPorts(const SettingsStore& settings);

}  // namespace tqm
