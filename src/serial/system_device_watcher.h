#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "serial/device_watcher.h"
#include "serial/timer.h"

class QSocketNotifier;

namespace tqm {

// The device watcher of the running tool. Nothing here opens a port.
//
// System devices: the load's list (QSerialPortInfo, which tells real on-board UARTs from empty
// ttyS slots by opening them, once), then udev's events: an "add" or "remove" of a tty with a
// parent device joins or leaves at once. Without udev, the slow timer reads the names in the
// device directory instead and follows the plug-in kinds (ttyUSB*, ttyACM*, rfcomm*); on-board
// ttyS* are never plugged in, so the load's list of them stands.
//
// Listed ports ([Ports] entries): their paths are looked at (stat, through symbolic links) at
// every tick of the slow timer. Those paths are often links to pseudo-terminals in a temporary
// directory, made and removed by another program (the simulator) which may also add its entry
// to the settings while the tool runs: a directory watch would have to follow each entry's
// directory and the link's target, while a hundred stat calls a second cost nothing and catch
// all of it.
//
// The slow timer ticks every kSlowCheckMs, so a change is seen within that time.
class SystemDeviceWatcher : public DeviceWatcher {
  public:
    static constexpr int kSlowCheckMs = 1000;

    struct Options {
        // The device paths of [Ports], read again at every tick.
        std::function<QStringList()> listedPaths;
        // false: only listed ports count; the system's devices are neither listed nor touched.
        bool useSystemPorts = true;
        // false: no udev even where there is one (the slow scan of the device directory).
        bool useUdev = true;
        QString devDir = QStringLiteral("/dev");
        QString byIdDir = QStringLiteral("/dev/serial/by-id");
        QString byPathDir = QStringLiteral("/dev/serial/by-path");
        // The devices present at start; the system's serial ports when not given.
        std::function<QStringList()> initialDevices;
    };

    SystemDeviceWatcher(Options options, Timer& slowTimer);
    ~SystemDeviceWatcher() override;
    SystemDeviceWatcher(const SystemDeviceWatcher&) = delete;
    SystemDeviceWatcher& operator=(const SystemDeviceWatcher&) = delete;

    QList<SerialDevice> Present() const override;
    // Whether udev's monitor is what reports system devices.
    bool usingUdev() const;

  private:
    struct Udev;
    void SlowCheck();
    void ScanDevDir();
    void OnUdevEvent();
    bool CheckListed();
    SerialDevice DeviceAt(const QString& path) const;

    Options o_;
    Timer& timer_;
    int tickConn_ = 0;
    QHash<QString, SerialDevice> system_;  // by path
    QStringList listedPresent_;
    std::unique_ptr<Udev> udev_;
};

// The device's /dev/serial/by-id link in byIdDir (the first, by name), or the path itself.
QString StableIdentity(const QString& devicePath, const QString& byIdDir);
// The device's link in linkDir (the first, by name), or an empty string: its place is its
// /dev/serial/by-path link.
QString LinkIn(const QString& devicePath, const QString& linkDir);
// Names of devices that come and go with their adapter: ttyUSB*, ttyACM*, rfcomm*.
bool IsPlugInName(const QString& name);

}  // namespace tqm
