/*
 * Keeps two sets of present serial devices, the system's by path and the listed paths in sorted
 * order, and raises Changed when an update alters either. The constructor fills both before it
 * starts the slow timer. From then on udev events change the system set one device at a time or,
 * with no monitor running, each tick rebuilds its plug-in part from the device directory. Listed
 * paths are checked at each tick in either case.
 */
#include "serial/system_device_watcher.h"

#include "serial/network_line.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <utility>

#ifdef TQM8LK_HAVE_UDEV
#include <libudev.h>
#endif

namespace tqm {

namespace {

QStringList SystemSerialPorts() {
    QStringList paths;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        paths << info.systemLocation();
    return paths;
}

}  // namespace

QString LinkIn(const QString& devicePath, const QString& linkDir) {
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    // A device that is gone has an empty canonical path, and so has a dangling link; without this
    // return the two would compare equal below.
    if (target.isEmpty())
        return QString();
    // Qt counts device nodes as system files, so links to them are listed only with QDir::System.
    // Sorting by name makes the choice among several links repeatable.
    const QFileInfoList links =
        QDir(linkDir).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    }
    return QString();
}

QString StableIdentity(const QString& devicePath, const QString& byIdDir) {
    const QString link = LinkIn(devicePath, byIdDir);
    return link.isEmpty() ? devicePath : link;
}

bool IsPlugInName(const QString& name) {
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")) ||
           name.startsWith(QLatin1String("rfcomm"));
}

// Without libudev this is an empty struct that is never made: udev_ stays null, and SlowCheck
// takes that as its sign to scan the directory.
struct SystemDeviceWatcher::Udev {
#ifdef TQM8LK_HAVE_UDEV
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Udev() {
        // The notifier watches the monitor's descriptor, so it goes before the monitor that owns
        // it, and the context goes last.
        notifier.reset();
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
#endif
};

SystemDeviceWatcher::SystemDeviceWatcher(Options options, Timer& slowTimer)
    : o_(std::move(options)), timer_(slowTimer) {
    if (o_.useSystemPorts) {
        // Listen first, then list: a device plugged in between is then reported, not missed.
#ifdef TQM8LK_HAVE_UDEV
        if (o_.useUdev) {
            auto u = std::make_unique<Udev>();
            u->context = udev_new();
            if (u->context)
                u->monitor = udev_monitor_new_from_netlink(u->context, "udev");
            // The filter is set before receiving starts, so other subsystems' events do not queue
            // up. If a step fails, u frees what it holds at the end of the block and udev_ stays
            // null.
            if (u->monitor &&
                udev_monitor_filter_add_match_subsystem_devtype(u->monitor, "tty", nullptr) == 0 &&
                udev_monitor_enable_receiving(u->monitor) == 0) {
                u->notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(u->monitor),
                                                                QSocketNotifier::Read);
                QObject::connect(u->notifier.get(), &QSocketNotifier::activated,
                                 [this] { OnUdevEvent(); });
                udev_ = std::move(u);
            }
        }
#endif
        const QStringList initial = o_.initialDevices ? o_.initialDevices() : SystemSerialPorts();
        for (const QString& path : initial)
            system_.insert(path, DeviceAt(path));
    }
    // The result is dropped: what is there at the start is the first state, not a change to
    // report.
    CheckListed();
    // Off, then the interval, then on: the first tick comes one full interval after this, even if
    // the timer was already running.
    timer_.setEnabled(false);
    timer_.setInterval(kSlowCheckMs);
    tickConn_ = timer_.Tick.connect([this] { SlowCheck(); });
    timer_.setEnabled(true);
}

SystemDeviceWatcher::~SystemDeviceWatcher() {
    // The timer is only referenced here and its listener holds this object, so the listener must
    // be gone before the members are.
    timer_.Tick.disconnect(tickConn_);
    timer_.setEnabled(false);
}

bool SystemDeviceWatcher::usingUdev() const {
    return udev_ != nullptr;
}

SerialDevice SystemDeviceWatcher::DeviceAt(const QString& path) const {
    return SerialDevice{path, StableIdentity(path, o_.byIdDir), LinkIn(path, o_.byPathDir)};
}

QList<SerialDevice> SystemDeviceWatcher::Present() const {
    QList<SerialDevice> all = system_.values();
    std::sort(all.begin(), all.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.path < b.path; });
    for (const QString& path : listedPresent_)
        all << SerialDevice{path, path, QString()};
    return all;
}

bool SystemDeviceWatcher::CheckListed() {
    QStringList present;
    const QStringList paths = o_.listedPaths ? o_.listedPaths() : QStringList();
    for (const QString& path : paths) {
        // exists() follows a symbolic link: a link whose pseudo-terminal is gone is no device.
        // A network line (tcp://, mbtcp://) is no file: it is there as long as it is listed.
        if (!path.isEmpty() && (QFileInfo::exists(path) || IsNetworkDevice(path)) &&
            !present.contains(path))
            present << path;
    }
    // Sorted, so that the same paths in another order in the settings do not count as a change.
    present.sort();
    if (present == listedPresent_)
        return false;
    listedPresent_ = present;
    return true;
}

void SystemDeviceWatcher::SlowCheck() {
    // Called first and on its own, so that listedPresent_ is brought up to date at each tick
    // whatever the system scan finds. Changes in both sets raise Changed once.
    bool changed = CheckListed();
    if (o_.useSystemPorts && !udev_) {
        const QHash<QString, SerialDevice> before = system_;
        ScanDevDir();
        changed = changed || system_ != before;
    }
    if (changed)
        Changed.raise();
}

void SystemDeviceWatcher::ScanDevDir() {
    // Names only: a directory listing opens no device.
    QHash<QString, SerialDevice> next;
    // Devices that are not plug-in kinds are carried over unseen: ttyS0 stays even if the
    // directory lacks it, while ttyUSB0 gets into the new set only through the listing below.
    for (auto it = system_.cbegin(); it != system_.cend(); ++it) {
        if (!IsPlugInName(QFileInfo(it.key()).fileName()))
            next.insert(it.key(), it.value());
    }
    const QDir dir(o_.devDir);
    const QStringList names = dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsPlugInName(name))
            continue;
        const QString path = dir.absoluteFilePath(name);
        // A path already known keeps its record, so the link folders are searched only for
        // newcomers.
        const auto known = system_.constFind(path);
        next.insert(path, known != system_.constEnd() ? *known : DeviceAt(path));
    }
    system_ = next;
}

void SystemDeviceWatcher::OnUdevEvent() {
#ifdef TQM8LK_HAVE_UDEV
    udev_device* dev = udev_monitor_receive_device(udev_->monitor);
    if (!dev)
        return;
    const char* action = udev_device_get_action(dev);
    const char* node = udev_device_get_devnode(dev);
    bool changed = false;
    if (action && node) {
        const QString path = QString::fromLocal8Bit(node);
        const QString name = QFileInfo(path).fileName();
        const QLatin1String act(action);
        if (act == QLatin1String("remove")) {
            // Removing a path that was never in the set gives 0, so it raises nothing.
            changed = system_.remove(path) > 0;
        } else if (act == QLatin1String("add") && udev_device_get_parent(dev) &&
                   !name.startsWith(QLatin1String("ttyS"))) {
            // Virtual terminals and pseudo-terminals have no parent device; on-board ttyS*
            // slots are not plugged in (an empty one would only fail to open).
            // The first link of each kind, as udev lists them.
            SerialDevice d{path, path, QString()};
            // The identity starts as the path and so cannot show by being empty that no link was
            // found yet, as the place does.
            bool haveId = false;
            for (udev_list_entry* e = udev_device_get_devlinks_list_entry(dev); e;
                 e = udev_list_entry_get_next(e)) {
                const QString link = QString::fromLocal8Bit(udev_list_entry_get_name(e));
                if (!haveId && link.startsWith(o_.byIdDir + QLatin1Char('/'))) {
                    d.identity = link;
                    haveId = true;
                } else if (d.place.isEmpty() && link.startsWith(o_.byPathDir + QLatin1Char('/'))) {
                    d.place = link;
                }
            }
            // A repeated add with the same links leaves the record equal and raises nothing.
            changed = system_.value(path) != d;
            system_.insert(path, d);
        }
    }
    // The action, node and link strings belong to the event's device, so it is released only after
    // they have been used.
    udev_device_unref(dev);
    if (changed)
        Changed.raise();
#endif
}

}  // namespace tqm
