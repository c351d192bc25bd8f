#include "serial/port_registry.h"

#include <QHash>
#include <QPair>
#include <algorithm>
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
    const QMap<int, Held> loaded = memory_.load ? memory_.load() : QMap<int, Held>();
    // Ascending, so a damaged store naming one device twice keeps the lower number.
    QSet<QPair<QString, QString>> devices;
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
        Held h{it->identity.trimmed(), it->place.trimmed(), it->seen};
        if (!ValidNumber(it.key()) || h.identity.isEmpty() ||
            devices.contains({h.identity, h.place}))
            continue;
        devices.insert({h.identity, h.place});
        clock_ = std::max(clock_, h.seen);
        held_.insert(it.key(), h);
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
    ReadListed();
    const QMap<int, SerialDevice> numbered = NumberSystemDevices(SystemDevices(present));

    QSet<QString> presentPaths;
    for (const SerialDevice& d : present)
        presentPaths.insert(d.path);
    QMap<int, QString> now;
    for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
        if (presentPaths.contains(it.value()))
            now.insert(it.key(), it.value());
    }
    for (auto it = numbered.cbegin(); it != numbered.cend(); ++it)
        now.insert(it.key(), it->path);
    if (now == present_)
        return;
    present_ = now;
    // The devices there now are the ones seen last; those gone keep the `seen` of their last
    // presence, which orders who gives way first.
    ++clock_;
    for (auto it = numbered.cbegin(); it != numbered.cend(); ++it) {
        Held& h = held_[it.key()];
        h.seen = clock_;
        if (memory_.save)
            memory_.save(it.key(), h);
    }
    Changed.raise();
}

void PortRegistry::ReadListed() {
    listed_.clear();
    const QMap<int, QString> listed = listedSource_ ? listedSource_() : QMap<int, QString>();
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        if (ValidNumber(it.key()) && !it.value().isEmpty())
            listed_.insert(it.key(), it.value());
    }
}

QList<SerialDevice> PortRegistry::SystemDevices(const QList<SerialDevice>& present) const {
    // A device a [Ports] entry names, or one seen already under another node, is not numbered
    // again.
    const QSet<QString> listedDevices(listed_.cbegin(), listed_.cend());
    QHash<QString, SerialDevice> byPath;
    QSet<QPair<QString, QString>> seen;
    for (const SerialDevice& d : present) {
        const QString identity = d.identity.isEmpty() ? d.path : d.identity;
        // Without a by-path link the node is the only place there is.
        const QString place = d.place.isEmpty() ? d.path : d.place;
        if (listedDevices.contains(d.path) || listedDevices.contains(identity) ||
            seen.contains({identity, place}))
            continue;
        seen.insert({identity, place});
        byPath.insert(d.path, SerialDevice{d.path, identity, place});
    }
    QList<SerialDevice> ordered;
    const QStringList paths = OrderSystemPorts(byPath.keys());
    for (const QString& path : paths)
        ordered << byPath.value(path);
    return ordered;
}

bool PortRegistry::Shared(const QString& identity, const QList<SerialDevice>& devices) const {
    const auto present =
        std::count_if(devices.cbegin(), devices.cend(),
                      [&](const SerialDevice& d) { return d.identity == identity; });
    const auto held = std::count_if(held_.cbegin(), held_.cend(),
                                    [&](const Held& h) { return h.identity == identity; });
    return present > 1 || held > 1;
}

QMap<int, SerialDevice> PortRegistry::NumberSystemDevices(const QList<SerialDevice>& devices) {
    QMap<int, SerialDevice> numbered;
    QSet<int> taken;
    const auto claim = [&](const SerialDevice& d, bool byPlace) {
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (taken.contains(it.key()) || it->identity != d.identity ||
                (byPlace && it->place != d.place))
                continue;
            it->place = d.place;  // the same adapter may have moved to another socket
            numbered.insert(it.key(), d);
            taken.insert(it.key());
            return true;
        }
        return false;
    };
    // Identity and place first for every device, so that a device matched by identity alone
    // never takes the number of one that is where it was.
    QList<SerialDevice> rest;
    for (const SerialDevice& d : devices) {
        if (!claim(d, true))
            rest << d;
    }
    QSet<QString> fresh;
    for (const SerialDevice& d : std::as_const(rest)) {
        if (Shared(d.identity, devices) || !claim(d, false))
            fresh.insert(d.path);
    }
    // A number a [Ports] entry took since is given up: its device is numbered again.
    const QList<int> numbers = numbered.keys();
    for (const int n : numbers) {
        if (!listed_.contains(n))
            continue;
        fresh.insert(numbered.take(n).path);
        taken.remove(n);
        Forget(n);
    }
    for (const SerialDevice& d : devices) {
        if (!fresh.contains(d.path))
            continue;
        const int n = FreeNumber(taken);
        if (n == 0)
            continue;
        held_.insert(n, Held{d.identity, d.place, 0});
        numbered.insert(n, d);
        taken.insert(n);
    }
    return numbered;
}

int PortRegistry::FreeNumber(const QSet<int>& taken) {
    const std::pair<int, int> ranges[] = {{1, kScannedPorts}, {kScannedPorts + 1, kMaxPorts}};
    for (const auto& [first, last] : ranges) {
        for (int n = first; n <= last; ++n) {
            if (!listed_.contains(n) && !held_.contains(n))
                return n;
        }
        // The number whose device has been gone longest; its memory gives way (the new
        // device's is saved over it).
        int oldest = 0;
        for (int n = first; n <= last; ++n) {
            if (listed_.contains(n) || taken.contains(n) || !held_.contains(n))
                continue;
            if (oldest == 0 || held_.value(n).seen < held_.value(oldest).seen)
                oldest = n;
        }
        if (oldest > 0) {
            held_.remove(oldest);
            return oldest;
        }
    }
    return 0;
}

void PortRegistry::Forget(int number) {
    held_.remove(number);
    if (memory_.save)
        memory_.save(number, Held{});
}

QMap<int, QString> PortRegistry::PortMap() const {
    QMap<int, QString> map = listed_;
    for (auto it = present_.cbegin(); it != present_.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

}  // namespace tqm
