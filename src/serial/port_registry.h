#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>

#include "serial/device_watcher.h"
#include "serial/event.h"

namespace tqm {

// The port numbers of one run of the tool, outside Windows. A number given to a system device
// stays with that device (by its identity) for the whole run, present or not, so an entry of the
// port list, an Open and a detection scan always mean the same device. The numbers are also
// remembered from run to run, by identity, so the same adapter comes back under its number.
//
// The ports listed in the settings ([Ports]) keep their numbers and win: a system device that
// is one of them (by path or identity) is that entry, and a system device whose number an entry
// takes later is given another. System devices take, in order of preference: their number of
// this run; their remembered number; the lowest number nobody holds or is remembered for; the
// lowest number nobody holds in this run; and, once all 100 are held, the number of the device
// that has been absent longest (its entry has left the port list, so no entry changes meaning).
class PortRegistry {
  public:
    static constexpr int kMaxPorts = 100;

    // [Ports]: number -> device path, read again at every Update.
    using ListedPorts = std::function<QMap<int, QString>()>;
    // The numbers remembered from earlier runs (number -> identity), and how to remember one
    // (an empty identity forgets the number).
    struct Memory {
        std::function<QMap<int, QString>()> load;
        std::function<void(int number, const QString& identity)> save;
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

    // number -> device for opening: every listed entry, and every system device numbered in
    // this run, present or not (an entry whose device is gone opens nothing else).
    QMap<int, QString> PortMap() const;
    QString DeviceOf(int number) const { return PortMap().value(number); }
    // number -> device of the ports present at the last Update.
    const QMap<int, QString>& PresentPorts() const { return present_; }

    Event<> Changed;

  private:
    struct Assigned {
        QString identity;
        QString path;
        std::uint64_t lastSeen = 0;
    };
    void LoadMemory();
    // Steps of Update: [Ports] as it stands now, the system's devices that are not listed there
    // (by path), and their numbers.
    void ReadListed();
    QHash<QString, SerialDevice> SystemDevices(const QList<SerialDevice>& present) const;
    void NumberSystemDevices(const QHash<QString, SerialDevice>& byPath);
    int FreeNumber();
    void Assign(int number, const SerialDevice& device);

    ListedPorts listedSource_;
    Memory memory_;
    QMap<int, QString> remembered_;         // number -> identity, from earlier runs
    QHash<QString, int> rememberedNumber_;  // identity -> number
    QMap<int, QString> listed_;
    QMap<int, Assigned> assigned_;  // system devices numbered in this run
    QHash<QString, int> numberOf_;  // identity -> number, this run
    QMap<int, QString> present_;
    std::uint64_t generation_ = 0;
    bool memoryLoaded_ = false;
    DeviceWatcher* watcher_ = nullptr;
    int watcherConn_ = 0;
};

// The section of the settings store where the numbers of system devices are remembered, apart
// from the user's [Ports]: keys "COMn", values identities.
inline constexpr const char* kRememberedPortsSection = "SystemPorts";

}  // namespace tqm
