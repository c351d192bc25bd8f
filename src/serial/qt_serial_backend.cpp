#include "serial/qt_serial_backend.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "serial/baud_table.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif
#endif

namespace tqm {

namespace {

constexpr unsigned long kDefaultWriteTimeoutMs = 1000;

bool CanReadWrite(const QString& device) {
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(device);
    return true;
#endif
}

QString Describe(const QString& device, const QString& reason) {
    return QStringLiteral("%1: %2").arg(device, reason);
}

// Qt's no and even parity clear only the parity-enable flag and leave the odd and mark/space
// flags of an earlier setting in place. A pseudo-terminal drops the enable flag, so a peer that
// reads the line settings (the simulator) would take those leftovers for odd, mark or space.
void WriteParityFlags(QSerialPort& sp, QSerialPort::Parity parity) {
#ifdef Q_OS_UNIX
    termios t{};
    const int fd = static_cast<int>(sp.handle());
    if (fd < 0 || ::tcgetattr(fd, &t) != 0)
        return;
    tcflag_t flags = 0;
#ifdef CMSPAR
    const tcflag_t kStick = CMSPAR;
#else
    const tcflag_t kStick = 0;
#endif
    switch (parity) {
        case QSerialPort::OddParity:
            flags = PARENB | PARODD;
            break;
        case QSerialPort::EvenParity:
            flags = PARENB;
            break;
        case QSerialPort::MarkParity:
            flags = PARENB | PARODD | kStick;
            break;
        case QSerialPort::SpaceParity:
            flags = PARENB | kStick;
            break;
        default:
            break;
    }
    const tcflag_t wanted = (t.c_cflag & ~(PARENB | PARODD | kStick)) | flags;
    if (wanted == t.c_cflag)
        return;
    t.c_cflag = wanted;
    ::tcsetattr(fd, TCSANOW, &t);
#else
    Q_UNUSED(sp);
    Q_UNUSED(parity);
#endif
}

// Whether the device has anything to hand over: bytes, a hang-up or an error. Finding nothing,
// QSerialPort::waitForReadyRead(0) raises and clears a time-out error through the port's
// signals; at twenty idle polls a second all day that is most of what an open, quiet port
// costs, while one poll of the descriptor tells the same. Where the descriptor cannot be
// polled, the port is asked.
bool DeviceHasNews(QSerialPort& sp) {
#ifdef Q_OS_UNIX
    pollfd pfd{static_cast<int>(sp.handle()), POLLIN, 0};
    return pfd.fd < 0 || ::poll(&pfd, 1, 0) != 0;
#else
    Q_UNUSED(sp);
    return true;
#endif
}

}  // namespace

QString PermissionHint(const QString& device) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return QString();
    const struct group* g = ::getgrgid(st.st_gid);
    const QString group = g ? QString::fromLocal8Bit(g->gr_name)
                            : QString::number(static_cast<qulonglong>(st.st_gid));
    return QStringLiteral(
               "%1 belongs to the group '%2': the user must be a member of that group "
               "(for example: sudo usermod -aG %2 $USER, then log in again).")
        .arg(device, group);
#else
    Q_UNUSED(device);
    return QString();
#endif
}

bool IsPseudoTerminal(const QString& device) {
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Unix98 pseudo-terminal slaves take the character majors 136 to 143.
    const unsigned maj = major(st.st_rdev);
    return maj >= 136 && maj <= 143;
#else
    return QFileInfo(device).canonicalFilePath().startsWith(QLatin1String("/dev/pts/"));
#endif
}

QtSerialBackend::QtSerialBackend(PortMapSource portMap) : portMap_(std::move(portMap)) {}

QtSerialBackend::~QtSerialBackend() {
    for (auto& [number, p] : ports_) {
        if (p.sp) {
            QObject::disconnect(p.sp.get(), nullptr, nullptr, nullptr);
            p.sp->close();
        }
    }
}

QtSerialBackend::Port& QtSerialBackend::Slot(int port) {
    return ports_[port];
}

QtSerialBackend::Port* QtSerialBackend::OpenSlot(int port) {
    auto it = ports_.find(port);
    if (it == ports_.end() || !it->second.sp || !it->second.sp->isOpen() || it->second.lost)
        return nullptr;
    return &it->second;
}

QMap<int, QString> QtSerialBackend::PortMap() const {
#ifdef Q_OS_WIN
    QMap<int, QString> map;
    for (int n = 1; n <= 100; ++n)
        map.insert(n, QStringLiteral("\\\\.\\COM%1").arg(n));
    return map;
#else
    return portMap_ ? portMap_() : QMap<int, QString>();
#endif
}

QString QtSerialBackend::sio_devicePath(int port) const {
    if (port < 1)
        return QString();
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\COM%1").arg(port);
#else
    if (portLookup_) {
        QString device = portLookup_(port);
        if (!device.isEmpty())
            return device;
    }
    return PortMap().value(port);
#endif
}

bool QtSerialBackend::isOpen(int port) const {
    if (NetworkLine* n = Net(port))
        return n->isOpen();
    auto it = ports_.find(port);
    return it != ports_.end() && it->second.sp && it->second.sp->isOpen();
}

QString QtSerialBackend::sio_lastError(int port) const {
    if (NetworkLine* n = Net(port); n && !n->LastError().isEmpty())
        return n->LastError();
    auto it = ports_.find(port);
    return it == ports_.end() ? QString() : it->second.lastError;
}

namespace {

struct OpenFailure {
    int code;
    QString reason;
};

// The routine's result and a reason the technician can act on for a port that did not open.
OpenFailure WhyNotOpened(const QSerialPort& sp, const QString& device) {
    switch (sp.error()) {
        case QSerialPort::DeviceNotFoundError:
            return {SIO_BADPORT, Describe(device, sp.errorString())};
        case QSerialPort::UnsupportedOperationError:
            return {
                SIO_BADPORT,
                Describe(device, QStringLiteral("not a serial port (%1)").arg(sp.errorString()))};
        case QSerialPort::PermissionError: {
            // Qt says the same for a device another program holds (its lock file) and for a
            // device the user may not open; only the latter needs the group hint.
            if (CanReadWrite(device))
                return {
                    SIO_OPENFAIL,
                    Describe(
                        device,
                        QStringLiteral("in use by another program (%1)").arg(sp.errorString()))};
            QString reason = Describe(device, sp.errorString());
            const QString hint = PermissionHint(device);
            if (!hint.isEmpty())
                reason += QStringLiteral(". ") + hint;
            return {SIO_ACCESS, reason};
        }
        default:
            return {SIO_OPENFAIL, Describe(device, sp.errorString())};
    }
}

}  // namespace

int QtSerialBackend::sio_open(int port) {
    if (port < 1)
        return SIO_BADPORT;
    Port& p = Slot(port);
    if (NetworkLine* n = Net(port); n && !n->isOpen())
        net_.erase(port);
    if ((p.sp && p.sp->isOpen() && !p.lost) || Net(port)) {
        p.lastError = QStringLiteral("COM%1 is already open").arg(port);
        if (NetworkLine* n = Net(port))
            n->SetLastError(p.lastError);
        return SIO_OPENFAIL;
    }
    // A port lost and not yet closed by its owner starts afresh.
    if (p.sp)
        QObject::disconnect(p.sp.get(), nullptr, nullptr, nullptr);
    p.sp.reset();
    p.lost = false;
    p.keptOnLoss.clear();
    p.notify = nullptr;
    p.lossNotice.reset();

    const QString device = sio_devicePath(port);
    if (device.isEmpty()) {
        p.lastError = QStringLiteral("COM%1 is not assigned to a device").arg(port);
        return SIO_BADPORT;
    }
    if (IsNetworkDevice(device))
        return OpenNetwork(port, device);

    auto sp = std::make_unique<QSerialPort>();
    sp->setPortName(device);
    // Settings given before open() always hold, also on a pseudo-terminal that refuses some of
    // them once open.
    sp->setBaudRate(p.line.baud);
    sp->setDataBits(p.line.dataBits);
    sp->setParity(p.line.parity);
    sp->setStopBits(p.line.stopBits);
    sp->setFlowControl(p.line.flow);
    if (!sp->open(QIODevice::ReadWrite)) {
        const OpenFailure f = WhyNotOpened(*sp, device);
        p.lastError = f.reason;
        return f.code;
    }
    WriteParityFlags(*sp, p.line.parity);
    // Whatever the device held from before this open is no reply to anything we send.
    sp->clear(QSerialPort::Input);
    sp->clearError();

    QObject::connect(sp.get(), &QSerialPort::errorOccurred, sp.get(),
                     [this, port](QSerialPort::SerialPortError e) { OnPortError(port, e); });
    p.sp = std::move(sp);
    p.device = device;
    p.pseudoTerminal = IsPseudoTerminal(device);
    p.writeTimeoutMs = kDefaultWriteTimeoutMs;
    p.lastError.clear();
    p.direction = Rs485Direction::Off;
    if (p.rs485 || (rs485Source_ && rs485Source_(port))) {
#ifdef Q_OS_UNIX
        p.direction = EnableRs485(
            static_cast<int>(p.sp->handle()),
            [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); });
#else
        p.direction = Rs485Direction::RtsAroundSend;
#endif
        // The line is ours to listen on until a request goes out.
        if (p.direction == Rs485Direction::RtsAroundSend)
            ApplySetting(
                p, [](QSerialPort& sp) { return sp.setRequestToSend(false); }, "RTS");
    }
    return SIO_OK;
}

void QtSerialBackend::setRs485(int port, bool on) {
    Slot(port).rs485 = on;
}

Rs485Direction QtSerialBackend::rs485Direction(int port) const {
    const auto it = ports_.find(port);
    if (it == ports_.end() || !it->second.sp || !it->second.sp->isOpen())
        return Rs485Direction::Off;
    return it->second.direction;
}

NetworkLine* QtSerialBackend::Net(int port) const {
    auto it = net_.find(port);
    return it == net_.end() ? nullptr : it->second.get();
}

int QtSerialBackend::OpenNetwork(int port, const QString& device) {
    Port& p = Slot(port);
    QString why;
    const std::optional<NetworkAddress> address = ParseNetworkDevice(device, why);
    if (!address) {
        p.lastError = why;
        return SIO_BADPORT;
    }
    std::unique_ptr<NetworkLine> n = networkLines_ ? networkLines_(*address, device, why) : nullptr;
    if (!n) {
        p.lastError = QStringLiteral("%1: %2").arg(
            device, why.isEmpty() ? QStringLiteral("this program has no network lines") : why);
        return SIO_OPENFAIL;
    }
    const int rc = n->Open(NetworkLine::kConnectTimeoutMs);
    if (rc != SIO_OK) {
        p.lastError = n->LastError();
        return rc;
    }
    p.writeTimeoutMs = kDefaultWriteTimeoutMs;
    p.lastError.clear();
    net_[port] = std::move(n);
    return SIO_OK;
}

void QtSerialBackend::OnPortError(int port, QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
        error == QSerialPort::NotOpenError)
        return;
    auto it = ports_.find(port);
    if (it == ports_.end() || !it->second.sp)
        return;
    Port& p = it->second;
    // A refused setting is answered by the setter's own result.
    if (p.configuring || p.lost || !p.sp->isOpen())
        return;
    // A real error on an open port: the device is gone or broken. Left open, the port's read
    // notifier would report it again at every turn of the event loop. Keep what was received.
    p.keptOnLoss += p.sp->readAll();
    p.lastError = Describe(p.device, p.sp->errorString());
    p.lost = true;
    p.sp->close();
    // The owner learns of the loss at its next read; tell it to read now, once this error
    // handler has returned (its read closes the port, which must not happen inside this signal).
    if (p.notify && p.lossNotice)
        p.lossNotice->start(0);
}

bool QtSerialBackend::sio_notify(int port, const std::function<void()>& onReadable) {
    if (NetworkLine* n = Net(port))
        return n->Notify(onReadable);
    auto it = ports_.find(port);
    if (it == ports_.end() || !it->second.sp)
        return false;
    Port& p = it->second;
    QObject::disconnect(p.sp.get(), &QIODevice::readyRead, nullptr, nullptr);
    p.lossNotice.reset();
    p.notify = onReadable;
    if (p.notify) {
        QObject::connect(p.sp.get(), &QIODevice::readyRead, p.sp.get(), p.notify);
        p.lossNotice = std::make_unique<QTimer>();
        p.lossNotice->setSingleShot(true);
        QObject::connect(p.lossNotice.get(), &QTimer::timeout, p.lossNotice.get(), p.notify);
    }
    return true;
}

int QtSerialBackend::sio_close(int port) {
    if (net_.erase(port) > 0)
        return SIO_OK;
    auto it = ports_.find(port);
    if (it == ports_.end() || !it->second.sp)
        return SIO_BADPORT;
    Port& p = it->second;
    const bool wasOpen = p.sp->isOpen() || p.lost;
#ifdef Q_OS_UNIX
    // The driver's mode outlives the open: the port's next user may not want it.
    if (p.direction == Rs485Direction::Kernel && p.sp->isOpen())
        DisableRs485(
            static_cast<int>(p.sp->handle()),
            [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); });
#endif
    p.direction = Rs485Direction::Off;
    QObject::disconnect(p.sp.get(), nullptr, nullptr, nullptr);
    p.sp->close();
    p.sp.reset();
    p.lost = false;
    p.keptOnLoss.clear();
    p.notify = nullptr;
    p.lossNotice.reset();
    return wasOpen ? SIO_OK : SIO_BADPORT;
}

int QtSerialBackend::ApplySetting(Port& p, const std::function<bool(QSerialPort&)>& set,
                                  const char* what) {
    p.configuring = true;
    const bool ok = set(*p.sp);
    const QString reason = p.sp->errorString();
    p.configuring = false;
    p.sp->clearError();
    if (ok || p.pseudoTerminal)
        return SIO_OK;
    p.lastError = Describe(
        p.device, QStringLiteral("cannot set %1 (%2)").arg(QString::fromLatin1(what), reason));
    return SIO_BADPARM;
}

int QtSerialBackend::sio_ioctl(int port, int baud, int mode) {
    if (NetworkLine* n = Net(port)) {
        const qint32 rate = BaudRateOfCode(baud);
        if (baud < 0 || baud >= kBaudTableSize || rate <= 0 || (mode & ~0x3F))
            return SIO_BADPARM;
        return n->SetLine(rate, mode);
    }
    Port* p = OpenSlot(port);
    if (!p)
        return SIO_BADPORT;
    const qint32 rate = BaudRateOfCode(baud);
    if (baud < 0 || baud >= kBaudTableSize || rate <= 0)
        return SIO_BADPARM;

    Line line = p->line;
    line.baud = rate;
    switch (mode & 0x38) {
        case P_NONE:
            line.parity = QSerialPort::NoParity;
            break;
        case P_ODD:
            line.parity = QSerialPort::OddParity;
            break;
        case P_EVEN:
            line.parity = QSerialPort::EvenParity;
            break;
        case P_MRK:
            line.parity = QSerialPort::MarkParity;
            break;
        case P_SPC:
            line.parity = QSerialPort::SpaceParity;
            break;
        default:
            return SIO_BADPARM;
    }
    static const QSerialPort::DataBits kDataBits[] = {QSerialPort::Data5, QSerialPort::Data6,
                                                      QSerialPort::Data7, QSerialPort::Data8};
    line.dataBits = kDataBits[mode & 3];
    line.stopBits = (mode & STOP_2) ? QSerialPort::TwoStop : QSerialPort::OneStop;
    if (mode & ~0x3F)
        return SIO_BADPARM;

    int rc = ApplySetting(
        *p, [&](QSerialPort& s) { return s.setBaudRate(line.baud); }, "the baud rate");
    if (rc == SIO_OK)
        rc = ApplySetting(
            *p, [&](QSerialPort& s) { return s.setDataBits(line.dataBits); }, "the data bits");
    if (rc == SIO_OK) {
        rc = ApplySetting(
            *p, [&](QSerialPort& s) { return s.setParity(line.parity); }, "the parity");
        if (rc == SIO_OK)
            WriteParityFlags(*p->sp, line.parity);
    }
    if (rc == SIO_OK)
        rc = ApplySetting(
            *p, [&](QSerialPort& s) { return s.setStopBits(line.stopBits); }, "the stop bits");
    if (rc == SIO_OK)
        p->line = line;
    return rc;
}

int QtSerialBackend::sio_flowctrl(int port, int mode) {
    if (Net(port))
        return SIO_OK;  // the server's line, set there
    Port* p = OpenSlot(port);
    if (!p)
        return SIO_BADPORT;
    const bool hw = (mode & 3) != 0;
    const bool sw = (mode & 12) != 0;
    // QSerialPort offers one kind of flow control at a time.
    if ((mode & ~15) || (hw && sw))
        return SIO_BADPARM;
    const QSerialPort::FlowControl flow = hw   ? QSerialPort::HardwareControl
                                          : sw ? QSerialPort::SoftwareControl
                                               : QSerialPort::NoFlowControl;
    const int rc = ApplySetting(
        *p, [&](QSerialPort& s) { return s.setFlowControl(flow); }, "the flow control");
    if (rc == SIO_OK)
        p->line.flow = flow;
    return rc;
}

int QtSerialBackend::sio_DTR(int port, int mode) {
    if (Net(port))
        return SIO_OK;
    Port* p = OpenSlot(port);
    if (!p)
        return SIO_BADPORT;
    return ApplySetting(
        *p, [&](QSerialPort& s) { return s.setDataTerminalReady(mode != 0); }, "DTR");
}

int QtSerialBackend::sio_RTS(int port, int mode) {
    if (Net(port))
        return SIO_OK;
    Port* p = OpenSlot(port);
    if (!p)
        return SIO_BADPORT;
    // Direction control owns RTS: raised now, it would keep the transmitter on and every
    // answer off the line.
    if (p->direction != Rs485Direction::Off)
        return SIO_OK;
    return ApplySetting(
        *p, [&](QSerialPort& s) { return s.setRequestToSend(mode != 0); }, "RTS");
}

long QtSerialBackend::sio_getbaud(int port) {
    if (NetworkLine* n = Net(port))
        return n->isOpen() ? n->Baud() : static_cast<long>(SIO_BADPORT);
    Port* p = OpenSlot(port);
    return p ? p->line.baud : SIO_BADPORT;
}

int QtSerialBackend::sio_read(int port, char* buf, int len) {
    if (NetworkLine* n = Net(port))
        return n->Read(buf, len);
    auto it = ports_.find(port);
    if (it == ports_.end())
        return SIO_BADPORT;
    Port& p = it->second;
    if (len < 0 || (len > 0 && !buf))
        return SIO_BADPARM;

    if (!p.lost && p.sp && p.sp->isOpen()) {
        // Pull in what the driver holds: the tool's poll needs no event loop to see new bytes.
        if (DeviceHasNews(*p.sp)) {
            p.sp->waitForReadyRead(0);
            p.sp->clearError();
        }
    }
    if (!p.keptOnLoss.isEmpty()) {
        const int n = static_cast<int>(std::min<qsizetype>(len, p.keptOnLoss.size()));
        std::memcpy(buf, p.keptOnLoss.constData(), static_cast<std::size_t>(n));
        p.keptOnLoss.remove(0, n);
        return n;
    }
    if (p.lost)
        return SIO_PORTLOST;
    if (!p.sp || !p.sp->isOpen())
        return SIO_BADPORT;
    const qint64 n = p.sp->read(buf, len);
    if (n < 0)
        return p.lost ? SIO_PORTLOST : SIO_BADPORT;
    return static_cast<int>(n);
}

int QtSerialBackend::sio_wait(int port, long maxMs) {
    if (NetworkLine* n = Net(port))
        return n->Wait(maxMs);
    auto it = ports_.find(port);
    if (it == ports_.end())
        return SIO_BADPORT;
    Port& p = it->second;
    if (!p.keptOnLoss.isEmpty() || p.lost)
        return 1;
    if (!p.sp || !p.sp->isOpen())
        return SIO_BADPORT;
    if (p.sp->bytesAvailable() > 0)
        return 1;
    const int ms = static_cast<int>(std::clamp<long>(maxMs, 0, INT32_MAX));
#ifdef Q_OS_UNIX
    // As libmodbus waits with select: one system call until a byte, a hang-up or the deadline.
    pollfd pfd{static_cast<int>(p.sp->handle()), POLLIN, 0};
    if (pfd.fd >= 0) {
        const int r = ::poll(&pfd, 1, ms);
        return r > 0 ? 1 : 0;
    }
#endif
    const bool ready = p.sp->waitForReadyRead(ms);
    p.sp->clearError();
    return ready ? 1 : 0;
}

int QtSerialBackend::sio_write(int port, const char* buf, int len) {
    if (NetworkLine* n = Net(port))
        return n->Write(buf, len, Slot(port).writeTimeoutMs);
    auto it = ports_.find(port);
    if (it == ports_.end())
        return SIO_BADPORT;
    Port& p = it->second;
    if (p.lost)
        return SIO_PORTLOST;
    if (!p.sp || !p.sp->isOpen())
        return SIO_BADPORT;
    if (len < 0 || (len > 0 && !buf))
        return SIO_BADPARM;
    if (len == 0)
        return 0;

    const bool rtsAround = p.direction == Rs485Direction::RtsAroundSend;
    if (rtsAround)
        ApplySetting(
            p, [](QSerialPort& sp) { return sp.setRequestToSend(true); }, "RTS");
    if (p.sp->write(buf, len) < 0)
        return p.lost ? SIO_PORTLOST : SIO_BADPORT;
    QDeadlineTimer deadline(static_cast<qint64>(p.writeTimeoutMs));
    while (!p.lost && p.sp->isOpen() && p.sp->bytesToWrite() > 0 && !deadline.hasExpired()) {
        const qint64 remaining = std::max<qint64>(0, deadline.remainingTime());
        if (!p.sp->waitForBytesWritten(static_cast<int>(std::min<qint64>(remaining, INT32_MAX))))
            break;
    }
    if (rtsAround && !p.lost && p.sp->isOpen()) {
        // The bytes have left our buffer, not yet the UART: RTS drops once the last stop bit
        // is out (8 bytes at 9600 baud: 8.3 ms), or the module's answer would meet a driver
        // still talking.
#ifdef Q_OS_UNIX
        ::tcdrain(static_cast<int>(p.sp->handle()));
#endif
        ApplySetting(
            p, [](QSerialPort& sp) { return sp.setRequestToSend(false); }, "RTS");
    }
    if (p.lost)
        return SIO_PORTLOST;
    p.sp->clearError();
    if (p.sp->bytesToWrite() > 0) {
        // What did not go out within the time-out is dropped, as a timed-out write of the
        // system would; it must not trail behind the next request.
        p.sp->clear(QSerialPort::Output);
        return SIO_WRITETIMEOUT;
    }
    return len;
}

int QtSerialBackend::sio_GetWriteTimeouts(int port, unsigned long* ms) {
    if (Net(port) && ms) {
        *ms = Slot(port).writeTimeoutMs;
        return SIO_OK;
    }
    Port* p = OpenSlot(port);
    if (!p)
        return SIO_BADPORT;
    if (!ms)
        return SIO_BADPARM;
    *ms = p->writeTimeoutMs;
    return SIO_OK;
}

int QtSerialBackend::sio_SetWriteTimeouts(int port, unsigned long ms) {
    if (Net(port)) {
        Slot(port).writeTimeoutMs = ms;
        return SIO_OK;
    }
    Port* p = OpenSlot(port);
    if (!p)
        return SIO_BADPORT;
    p->writeTimeoutMs = ms;
    return SIO_OK;
}

}  // namespace tqm
