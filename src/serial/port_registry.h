#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>

#include "serial/device_watcher.h"
#include "serial/event.h"

namespace tqm {

// The port numbers of the tool, outside Windows. A number is held by a system device (by its
// identity, and its place where identical adapters share one identity) from run to run, so the
// same adapter comes back under its number, whichever node the kernel gives it.
//
// Only a device that is there opens under its number: a held number whose device is absent
// maps to nothing, so an entry, an Open and a detection scan never reach another device
// through an old path.
//
// The ports listed in the settings ([Ports]) keep their numbers and win: a system device that
// is one of them (by path or identity) is that entry, and a system device whose number an entry
// takes is given another. A device matches a held number by identity and place; by identity
// alone (the adapter moved to another socket) only while no other device or number shares that
// identity. A new device takes, in order: the lowest number of COM1 ... COM16 (the ports
// detection scans) that nobody holds; the number of COM1 ... COM16 whose device has been absent
// longest (its memory gives way); then the same two steps over COM17 ... COM100. A present
// device is never renumbered.
class PortRegistry {
  public:
    static constexpr int kMaxPorts = 100;
    // The numbers detection scans: a new adapter is kept among them while it can be.
    static constexpr int kScannedPorts = 16;

    // [Ports]: number -> device path, read again at every Update.
    using ListedPorts = std::function<QMap<int, QString>()>;
    // What is remembered of a held number. `seen` grows with every change of the devices
    // present and is the last one at which the device was there: the lowest has been gone
    // longest. An empty identity is no entry.
    struct Held {
        QString identity;
        QString place;
        std::uint64_t seen = 0;
        bool operator==(const Held& o) const {
            return identity == o.identity && place == o.place && seen == o.seen;
        }
    };
    // The numbers remembered from earlier runs, and how to remember one (an empty identity
    // forgets the number).
    struct Memory {
        std::function<QMap<int, Held>()> load;
        std::function<void(int number, const Held& held)> save;
    };

    PortRegistry(ListedPorts listed, Memory memory);
    ~PortRegistry();
    PortRegistry(const PortRegistry&) = delete;
    PortRegistry& operator=(const PortRegistry&) = delete;

    // The devices present now (from the device watcher). New system devices get their numbers;
    // Changed is raised when the present ports changed.
    void Update(const QList<SerialDevice>& present);
    // Updates from the watcher now and after each of its changes, for the registry's lifetime
    // (the watcher must outlive it).
    void Follow(DeviceWatcher& watcher);

    // number -> device for opening: every listed entry, and every system device present at the
    // last Update. A number whose system device is absent opens nothing.
    QMap<int, QString> PortMap() const;
    QString DeviceOf(int number) const { return PortMap().value(number); }
    // number -> device of the ports present at the last Update.
    const QMap<int, QString>& PresentPorts() const { return present_; }

    Event<> Changed;

  private:
    void LoadMemory();
    void ReadListed();
    // The system's devices that are not listed (by path or identity), in numbering order, one
    // per identity and place, each with its place (its path where it has none).
    QList<SerialDevice> SystemDevices(const QList<SerialDevice>& present) const;
    // number -> device of the system devices present, numbering new ones.
    QMap<int, SerialDevice> NumberSystemDevices(const QList<SerialDevice>& devices);
    // Whether two devices present, or two held numbers, have this identity.
    bool Shared(const QString& identity, const QList<SerialDevice>& devices) const;
    int FreeNumber(const QSet<int>& taken);
    void Forget(int number);

    ListedPorts listedSource_;
    Memory memory_;
    QMap<int, QString> listed_;
    QMap<int, Held> held_;  // system devices' numbers, this run's and remembered
    QMap<int, QString> present_;
    std::uint64_t clock_ = 0;  // the `seen` of the current devices
    bool memoryLoaded_ = false;
    DeviceWatcher* watcher_ = nullptr;
    int watcherConn_ = 0;
};

// The section of the settings store where the numbers of system devices are remembered, apart
// from the user's [Ports]: keys "COMn", values identities; "COMn.place" and "COMn.seen" beside
// them where known.
inline constexpr const char* kRememberedPortsSection = "SystemPorts";

}  // namespace tqm
