#include "serial/port_registry.h"

#include <QSet>
#include <utility>

#include "serial/port_numbering.h"

namespace tqm {

namespace {

bool ValidNumber(int n) {
    return n >= 1 && n <= PortRegistry::kMaxPorts;
}

}  // namespace

PortRegistry::PortRegistry(ListedPorts listed, Memory memory)
    : listedSource_(std::move(listed)), memory_(std::move(memory)) {}

void PortRegistry::LoadMemory() {
    memoryLoaded_ = true;
    const QMap<int, QString> loaded = memory_.load ? memory_.load() : QMap<int, QString>();
    // Ascending, so a damaged store naming one identity twice keeps the lower number.
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
        const QString identity = it.value().trimmed();
        if (!ValidNumber(it.key()) || identity.isEmpty() || rememberedNumber_.contains(identity))
            continue;
        remembered_.insert(it.key(), identity);
        rememberedNumber_.insert(identity, it.key());
    }
}

PortRegistry::~PortRegistry() {
    if (watcher_)
        watcher_->Changed.disconnect(watcherConn_);
}

void PortRegistry::Follow(DeviceWatcher& watcher) {
    if (watcher_)
        watcher_->Changed.disconnect(watcherConn_);
    watcher_ = &watcher;
    watcherConn_ = watcher.Changed.connect([this] { Update(watcher_->Present()); });
    Update(watcher.Present());
}

void PortRegistry::Update(const QList<SerialDevice>& present) {
    // Read at the first update, when the store is as the program found it.
    if (!memoryLoaded_)
        LoadMemory();
    ++generation_;
    ReadListed();
    NumberSystemDevices(SystemDevices(present));

    QSet<QString> presentPaths;
    for (const SerialDevice& d : present)
        presentPaths.insert(d.path);
    QMap<int, QString> now;
    for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
        if (presentPaths.contains(it.value()))
            now.insert(it.key(), it.value());
    }
    for (auto it = assigned_.cbegin(); it != assigned_.cend(); ++it) {
        if (it->lastSeen == generation_)
            now.insert(it.key(), it->path);
    }
    if (now != present_) {
        present_ = now;
        Changed.raise();
    }
}

void PortRegistry::ReadListed() {
    listed_.clear();
    const QMap<int, QString> listed = listedSource_ ? listedSource_() : QMap<int, QString>();
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        if (ValidNumber(it.key()) && !it.value().isEmpty())
            listed_.insert(it.key(), it.value());
    }
    // A listed entry takes its number back from a system device numbered there earlier.
    for (auto it = assigned_.begin(); it != assigned_.end();) {
        if (listed_.contains(it.key())) {
            numberOf_.remove(it->identity);
            it = assigned_.erase(it);
        } else {
            ++it;
        }
    }
}

QHash<QString, SerialDevice> PortRegistry::SystemDevices(const QList<SerialDevice>& present) const {
    // A device a [Ports] entry names, or one seen already under another node, is not numbered
    // again.
    const QSet<QString> listedDevices(listed_.cbegin(), listed_.cend());
    QHash<QString, SerialDevice> byPath;
    QSet<QString> identities;
    for (const SerialDevice& d : present) {
        const QString identity = d.identity.isEmpty() ? d.path : d.identity;
        if (listedDevices.contains(d.path) || listedDevices.contains(identity) ||
            identities.contains(identity))
            continue;
        identities.insert(identity);
        byPath.insert(d.path, SerialDevice{d.path, identity});
    }
    return byPath;
}

void PortRegistry::NumberSystemDevices(const QHash<QString, SerialDevice>& byPath) {
    // Known ones first, then those remembered from earlier runs, then the new ones in the stable
    // order (USB adapters first), so a first run numbers as it always did.
    const QStringList ordered = OrderSystemPorts(byPath.keys());
    QList<SerialDevice> fresh;
    for (const QString& path : ordered) {
        const SerialDevice& d = byPath[path];
        const auto known = numberOf_.constFind(d.identity);
        if (known != numberOf_.constEnd()) {
            Assigned& a = assigned_[*known];
            a.path = d.path;  // the same adapter may come back under another node name
            a.lastSeen = generation_;
        } else {
            fresh << d;
        }
    }
    QList<SerialDevice> unremembered;
    for (const SerialDevice& d : std::as_const(fresh)) {
        const int n = rememberedNumber_.value(d.identity, 0);
        if (n > 0 && !listed_.contains(n) && !assigned_.contains(n))
            Assign(n, d);
        else
            unremembered << d;
    }
    for (const SerialDevice& d : std::as_const(unremembered)) {
        const int n = FreeNumber();
        if (n > 0)
            Assign(n, d);
    }
}

int PortRegistry::FreeNumber() {
    for (int n = 1; n <= kMaxPorts; ++n) {
        if (!listed_.contains(n) && !assigned_.contains(n) && !remembered_.contains(n))
            return n;
    }
    for (int n = 1; n <= kMaxPorts; ++n) {
        if (!listed_.contains(n) && !assigned_.contains(n))
            return n;
    }
    // Every number is held in this run: take the one whose device has been gone longest.
    int oldest = 0;
    std::uint64_t seen = generation_;
    for (auto it = assigned_.cbegin(); it != assigned_.cend(); ++it) {
        if (it->lastSeen < seen) {
            seen = it->lastSeen;
            oldest = it.key();
        }
    }
    if (oldest > 0) {
        numberOf_.remove(assigned_[oldest].identity);
        assigned_.remove(oldest);
    }
    return oldest;
}

void PortRegistry::Assign(int number, const SerialDevice& device) {
    assigned_.insert(number, Assigned{device.identity, device.path, generation_});
    numberOf_.insert(device.identity, number);
    if (remembered_.value(number) == device.identity)
        return;
    // The number now belongs to this device in later runs too.
    rememberedNumber_.remove(remembered_.value(number));
    const int before = rememberedNumber_.value(device.identity, 0);
    if (before > 0) {
        remembered_.remove(before);
        if (memory_.save)
            memory_.save(before, QString());
    }
    remembered_.insert(number, device.identity);
    rememberedNumber_.insert(device.identity, number);
    if (memory_.save)
        memory_.save(number, device.identity);
}

QMap<int, QString> PortRegistry::PortMap() const {
    QMap<int, QString> map = listed_;
    for (auto it = assigned_.cbegin(); it != assigned_.cend(); ++it)
        map.insert(it.key(), it->path);
    return map;
}

}  // namespace tqm
