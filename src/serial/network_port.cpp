#include "serial/network_port.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "rtu/char_time.h"
#include "rtu/mbap_framing.h"
#include "serial/pcomm.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace tqm {

namespace {

// Whether the socket has anything to hand over: bytes, an end or an error. Finding nothing,
// QAbstractSocket::waitForReadyRead(0) raises a time-out error through the socket's signals;
// one poll of the descriptor tells the same at no cost.
bool SocketHasNews(QTcpSocket& s) {
#ifdef Q_OS_UNIX
    pollfd pfd{static_cast<int>(s.socketDescriptor()), POLLIN, 0};
    return pfd.fd < 0 || ::poll(&pfd, 1, 0) != 0;
#else
    Q_UNUSED(s);
    return true;
#endif
}

}  // namespace

NetworkPort::NetworkPort(const NetworkAddress& address, const QString& device)
    : address_(address), device_(device) {}

NetworkPort::~NetworkPort() {
    if (socket_) {
        QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
        socket_->abort();
    }
}

int NetworkPort::Open(int connectTimeoutMs) {
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(address_.host, address_.port);
    if (!socket_->waitForConnected(connectTimeoutMs)) {
        QString reason;
        switch (socket_->error()) {
            case QAbstractSocket::ConnectionRefusedError:
                reason = QStringLiteral("connection refused (nothing listens at that port)");
                break;
            case QAbstractSocket::HostNotFoundError:
                reason = QStringLiteral("host %1 not found").arg(address_.host);
                break;
            case QAbstractSocket::NetworkError:
                reason = QStringLiteral("network unreachable (%1)").arg(socket_->errorString());
                break;
            case QAbstractSocket::SocketTimeoutError:
                reason = QStringLiteral("no answer from %1 within %2 s (connection timed out)")
                             .arg(address_.host)
                             .arg(connectTimeoutMs / 1000.0);
                break;
            default:
                reason = socket_->errorString();
                break;
        }
        lastError_ = QStringLiteral("%1: %2").arg(device_, reason);
        socket_->abort();
        socket_.reset();
        return SIO_OPENFAIL;
    }
    // A request is a few bytes: sent at once, not held back to fill a segment.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    lastError_.clear();
    return SIO_OK;
}

void NetworkPort::MarkLost(const QString& why) {
    if (lost_)
        return;
    lost_ = true;
    lastError_ = QStringLiteral("%1: %2").arg(device_, why);
    socket_->abort();
    if (notify_ && lossNotice_)
        lossNotice_->start(0);
}

void NetworkPort::TakeAdus() {
    for (;;) {
        const MbapTake t = TakeMbapAdu(stream_);
        if (t.status == MbapTake::Status::NeedMore)
            return;
        if (t.status == MbapTake::Status::Garbled) {
            stream_.clear();
            MarkLost(QStringLiteral("the server's answer is not Modbus TCP (%1); a serial device "
                                    "server in raw mode is tcp://")
                         .arg(t.why));
            return;
        }
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(t.consumed));
        // One request is on the line at a time: an answer to an earlier one, come after its
        // time-out, is no reply to the request now waiting.
        if (awaited_ && t.adu.transactionId == *awaited_) {
            awaited_.reset();
            const Bytes rtu = RtuFromMbap(t.adu);
            received_.append(reinterpret_cast<const char*>(rtu.data()),
                             static_cast<qsizetype>(rtu.size()));
        }
    }
}

void NetworkPort::PullArrivals() {
    if (!socket_ || lost_)
        return;
    if (socket_->bytesAvailable() == 0 && SocketHasNews(*socket_))
        socket_->waitForReadyRead(0);
    const QByteArray got = socket_->readAll();
    if (address_.kind == NetworkAddress::Kind::ModbusTcp) {
        stream_.insert(stream_.end(), got.begin(), got.end());
        TakeAdus();
    } else {
        received_ += got;
    }
    if (!lost_ && socket_->state() != QAbstractSocket::ConnectedState)
        MarkLost(socket_->error() == QAbstractSocket::RemoteHostClosedError
                     ? QStringLiteral("the server closed the connection")
                     : QStringLiteral("connection lost (%1)").arg(socket_->errorString()));
}

int NetworkPort::Read(char* buf, int len) {
    if (!socket_)
        return SIO_BADPORT;
    if (len < 0 || (len > 0 && !buf))
        return SIO_BADPARM;
    PullArrivals();
    if (!received_.isEmpty() && !HoldBack()) {
        const int n = static_cast<int>(std::min<qsizetype>(len, received_.size()));
        std::memcpy(buf, received_.constData(), static_cast<std::size_t>(n));
        received_.remove(0, n);
        return n;
    }
    return lost_ ? SIO_PORTLOST : 0;
}

int NetworkPort::Wait(long maxMs) {
    if (!socket_)
        return SIO_BADPORT;
    const std::int64_t endUs = NowUs() + std::int64_t(maxMs) * 1000;
    for (;;) {
        PullArrivals();
        if (lost_)
            return 1;
        const std::int64_t now = NowUs();
        // Bytes held back until the request could have crossed the line: wait out the rest.
        if (!received_.isEmpty()) {
            if (heldUntilUs_ <= now)
                return 1;
            const std::int64_t until = std::min(heldUntilUs_, endUs);
            std::this_thread::sleep_for(std::chrono::microseconds(until - now));
            return until == heldUntilUs_ ? 1 : 0;
        }
        if (now >= endUs)
            return 0;
        // One system call until the server sends something or the time is up.
        const int ms = static_cast<int>(std::max<std::int64_t>(1, (endUs - now + 999) / 1000));
        if (!socket_->waitForReadyRead(ms) && socket_->state() == QAbstractSocket::ConnectedState)
            return 0;
    }
}

std::int64_t NetworkPort::NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool NetworkPort::HoldBack() {
    const std::int64_t wait = heldUntilUs_ - NowUs();
    if (wait <= 0)
        return false;
    if (notify_ && lossNotice_ && !lossNotice_->isActive())
        lossNotice_->start(static_cast<int>(wait / 1000 + 1));
    return true;
}

int NetworkPort::Write(const char* buf, int len, unsigned long timeoutMs) {
    if (!socket_)
        return SIO_BADPORT;
    if (lost_)
        return SIO_PORTLOST;
    if (len < 0 || (len > 0 && !buf))
        return SIO_BADPARM;
    if (len == 0)
        return 0;
    // The request crosses the server's serial line at its rate before any station can answer
    // it; the exchange above counts on that and takes nothing that comes sooner for the reply.
    // An answer that comes faster (a Modbus TCP server with no serial line behind it) waits
    // here for that long. Bits of a character: start, data, parity, stop.
    const int bits = 1 + 5 + (mode_ & 3) + ((mode_ & 0x38) != 0 ? 1 : 0) + ((mode_ & 4) ? 2 : 1);
    heldUntilUs_ =
        NowUs() +
        (baud_ > 0 ? static_cast<std::int64_t>(LineTimeUs(std::uint64_t(len), bits, baud_)) : 0) +
        kHoldMarginUs;
    QByteArray out(buf, len);
    if (address_.kind == NetworkAddress::Kind::ModbusTcp) {
        QString why;
        const Bytes rtu(out.begin(), out.end());
        const std::uint16_t id = nextTransaction_++;
        const std::optional<Bytes> adu = MbapFromRtu(rtu, id, why);
        if (!adu) {
            lastError_ = QStringLiteral("%1: not sent over Modbus TCP: %2").arg(device_, why);
            return SIO_BADPARM;
        }
        awaited_ = id;
        out = QByteArray(reinterpret_cast<const char*>(adu->data()),
                         static_cast<qsizetype>(adu->size()));
    }
    if (socket_->write(out) != out.size()) {
        MarkLost(QStringLiteral("connection lost (%1)").arg(socket_->errorString()));
        return SIO_PORTLOST;
    }
    QDeadlineTimer deadline(static_cast<qint64>(timeoutMs));
    while (!lost_ && socket_->bytesToWrite() > 0 && !deadline.hasExpired()) {
        const qint64 remaining = std::max<qint64>(0, deadline.remainingTime());
        if (!socket_->waitForBytesWritten(static_cast<int>(std::min<qint64>(remaining, INT32_MAX))))
            break;
    }
    if (socket_->state() != QAbstractSocket::ConnectedState)
        MarkLost(QStringLiteral("connection lost (%1)").arg(socket_->errorString()));
    if (lost_)
        return SIO_PORTLOST;
    return socket_->bytesToWrite() > 0 ? SIO_WRITETIMEOUT : len;
}

int NetworkPort::SetLine(long baud, int mode) {
    if (!socket_ || lost_)
        return SIO_BADPORT;
    if (mode_ >= 0 && (baud != baud_ || mode != mode_)) {
        lastError_ = QStringLiteral(
                         "%1: the line's rate and framing are set on the server, not here "
                         "(asked for %2 baud)")
                         .arg(device_)
                         .arg(baud);
        return SIO_BADPARM;
    }
    baud_ = baud;
    mode_ = mode;
    return SIO_OK;
}

bool NetworkPort::Notify(const std::function<void()>& onReadable) {
    if (!socket_)
        return false;
    QObject::disconnect(socket_.get(), &QIODevice::readyRead, nullptr, nullptr);
    QObject::disconnect(socket_.get(), &QAbstractSocket::disconnected, nullptr, nullptr);
    lossNotice_.reset();
    notify_ = onReadable;
    if (notify_) {
        QObject::connect(socket_.get(), &QIODevice::readyRead, socket_.get(), notify_);
        // The owner reads the end after this signal has returned (its read may drop us).
        lossNotice_ = std::make_unique<QTimer>();
        lossNotice_->setSingleShot(true);
        QObject::connect(lossNotice_.get(), &QTimer::timeout, lossNotice_.get(), notify_);
        QObject::connect(socket_.get(), &QAbstractSocket::disconnected, lossNotice_.get(),
                         [this] { lossNotice_->start(0); });
    }
    return true;
}

NetworkLineMaker LinkedNetworkLines() {
    return [](const NetworkAddress& address, const QString& device, QString&) {
        return std::make_unique<NetworkPort>(address, device);
    };
}

}  // namespace tqm
