// termios2 lives in the kernel's headers, which clash with glibc's <termios.h>: this file
// sets the line through them alone.
#include "sim/tcp_front.h"

#include <arpa/inet.h>
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "rtu/mbap_framing.h"

namespace tqm {

namespace {

// Raw 8-bit line at the module's rate, parity and stop bits.
bool SetLine(int fd, const LineSettings& line) {
    // The current settings are read first, so that fields not set below go back unchanged.
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    // Clearing these three flag words turns off echo, line editing, signals and character
    // translation, any of which would alter binary frames.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // BOTHER takes the rate as a plain number from c_ispeed and c_ospeed; the copy shifted by
    // IBSHIFT does so for the input side.
    t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    if (line.parity == ModuleParity::Odd)
        t.c_cflag |= PARENB | PARODD;
    else if (line.parity == ModuleParity::Even)
        t.c_cflag |= PARENB;
    if (line.stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_ispeed = static_cast<speed_t>(line.baud);
    t.c_ospeed = static_cast<speed_t>(line.baud);
    // With both at 0 a read returns at once with whatever is there. The waiting is done by poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &t) == 0;
}

// Serves sockets and the pseudo-terminal alike, and goes on after a partial write. On false, some
// of the bytes may already be out.
bool WriteAll(int fd, const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size()) {
        // A client gone away must not end the simulator by SIGPIPE.
        ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        // The line is no socket, so send refuses it with ENOTSOCK and plain write takes over.
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, b.data() + done, b.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The length a reply will have once its first bytes are in (as a gateway that knows the
// function codes ends it); 0 where they do not tell, and silence ends it.
std::size_t ExpectedLength(const Bytes& reply) {
    if (reply.size() < 2)
        return 0;
    // An exception reply: address, function, code and two CRC bytes.
    if (reply[1] & 0x80)
        return 5;
    // Address, function, count and CRC make 5 bytes besides the data: two registers give a count
    // of 4 and a reply of 9. Until the count has arrived the length is unknown.
    if (reply[1] == 0x03 || reply[1] == 0x04)
        return reply.size() >= 3 ? 5u + reply[2] : 0u;
    // Both write replies have a fixed size: address, function, two 16-bit fields and the CRC.
    if (reply[1] == 0x06 || reply[1] == 0x10)
        return 8;
    return 0;
}

}  // namespace

TcpFront::TcpFront(Kind kind, QString device, const LineSettings& line)
    : kind_(kind), device_(std::move(device)), line_(line) {}

// The order matters: the thread uses both descriptors, so they are closed only after it has ended.
// The join may take a poll interval of 100 ms, or longer while Ask waits for a reply.
TcpFront::~TcpFront() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    CloseLine();
    if (listener_ >= 0)
        ::close(listener_);
}

bool TcpFront::Start(std::uint16_t port, QString& error) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    // getsockname writes the address back into a, which is how the port picked for 0 becomes
    // known.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        error = QStringLiteral("cannot listen at 127.0.0.1:%1: %2")
                    .arg(port)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    port_ = ntohs(a.sin_port);
    // Started last, when listener_ and port_ are set, since Run uses the listener at once.
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool TcpFront::OpenLine() {
    lineFd_ = ::open(QFile::encodeName(device_).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (lineFd_ < 0)
        return false;
    // A line that cannot be set is closed again, so false leaves lineFd_ at -1.
    if (!SetLine(lineFd_, line_)) {
        CloseLine();
        return false;
    }
    return true;
}

// May be called with no line open; resetting to -1 keeps a second call from closing a descriptor
// that has since been reused.
void TcpFront::CloseLine() {
    if (lineFd_ >= 0)
        ::close(lineFd_);
    lineFd_ = -1;
}

void TcpFront::Run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms limit brings the loop back to stop_ even when nobody connects.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Serve runs on this same thread, so further clients wait in the listen queue until it
        // returns. If the line does not open, the client is simply disconnected.
        if (OpenLine())
            Serve(client);
        CloseLine();
        ::close(client);
    }
}

void TcpFront::Serve(int client) {
    // Holds the start of an ADU that has not fully arrived; it is new for each client, so no
    // remains carry over.
    Bytes stream;
    std::uint8_t buf[512];
    while (!stop_) {
        pollfd fds[2] = {{client, POLLIN, 0}, {lineFd_, POLLIN, 0}};
        // Modbus TCP reads the line only while it waits for a reply (Ask).
        const nfds_t count = kind_ == Kind::RawTcp ? 2 : 1;
        if (::poll(fds, count, 100) <= 0)
            continue;
        // Any event counts, hang-ups and errors included: the read then returns 0 or less and ends
        // the connection.
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0)
                return;
            if (kind_ == Kind::RawTcp) {
                if (!WriteAll(lineFd_, Bytes(buf, buf + n)))
                    return;
            } else {
                stream.insert(stream.end(), buf, buf + n);
                if (!ServeModbus(client, stream))
                    return;
            }
        }
        if (count == 2 && fds[1].revents != 0) {
            const ssize_t n = ::read(lineFd_, buf, sizeof buf);
            if (n > 0 && !WriteAll(client, Bytes(buf, buf + n)))
                return;
        }
    }
}

// One read may bring several ADUs or part of one. Complete ones are answered in turn, each waiting
// for its reply before the next goes to the line.
bool TcpFront::ServeModbus(int client, Bytes& stream) {
    for (;;) {
        const MbapTake t = TakeMbapAdu(stream);
        if (t.status == MbapTake::Status::NeedMore)
            return true;
        // A garbled header: a TCP stream has nothing to find the next ADU by.
        if (t.status == MbapTake::Status::Garbled)
            return false;
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(t.consumed));
        const Bytes reply = Ask(RtuFromMbap(t.adu));
        QString why;
        std::optional<Bytes> adu = MbapFromRtu(reply, t.adu.transactionId, why);
        // A request with function 0x03 is answered with 0x83 and 0x0B. The answer is built as an
        // RTU frame and converted like a real reply, under the same transaction id.
        if (!adu) {
            // No reply that makes a frame: the gateway's own answer.
            adu = MbapFromRtu(
                RtuFromMbap(
                    {t.adu.transactionId,
                     t.adu.unit,
                     {static_cast<std::uint8_t>(t.adu.pdu.empty() ? 0x80 : t.adu.pdu[0] | 0x80),
                      0x0B}}),
                t.adu.transactionId, why);
        }
        if (!adu || !WriteAll(client, *adu))
            return false;
    }
}

Bytes TcpFront::Ask(const Bytes& request) {
    // Whatever the line held from before is no reply to this request.
    ::ioctl(lineFd_, TCFLSH, TCIFLUSH);
    // A failed write looks like a silent station to the caller, and the client gets the gateway's
    // exception.
    if (!WriteAll(lineFd_, request))
        return {};
    Bytes reply;
    std::uint8_t buf[256];
    for (;;) {
        pollfd p{lineFd_, POLLIN, 0};
        // The long wait covers the first byte only; after it, 20 ms of silence end the reply.
        const int n = ::poll(&p, 1, reply.empty() ? kNoReplyMs : kReplySilenceMs);
        if (n <= 0)
            return reply;
        const ssize_t got = ::read(lineFd_, buf, sizeof buf);
        if (got <= 0)
            return reply;
        reply.insert(reply.end(), buf, buf + got);
        // Computed anew after each read, because the first bytes may come singly and not yet tell
        // the length.
        const std::size_t expected = ExpectedLength(reply);
        if (expected != 0 && reply.size() >= expected)
            return reply;
    }
}

}  // namespace tqm
