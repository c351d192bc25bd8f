// The serial back-end's network lines against scripted servers on the loopback: the routines
// with and without an event loop, the Modbus TCP translation on a real socket (late answers
// and a stream that is not Modbus TCP), the connect time-out, and the device names taken.
#include "serial/network_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "rtu/frame_helpers.h"
#include "serial/baud_table.h"
#include "serial/qt_serial_backend.h"
#include "support/scripted_tcp_server.h"

namespace tqm {
namespace {

using testing::ScriptedTcpServer;

// Drives QtSerialBackend, and in one test NetworkPort directly, over TCP connections within the
// machine. In the fixture, Use names the device, Open connects and sets the line, Write sends an
// RTU frame, and ReadPolled or a sio_notify callback collects the answer. A raw line carries the
// RTU bytes unchanged and a mbtcp line turns them into ADUs and back, so both are checked with the
// same request and reply. The server has to exist before Use, since the device name contains its
// port number.
const Bytes kReadId{0x01, 0x03, 0x00, 0x21, 0x00, 0x01, 0xD4, 0x00};
// Unit 1, function 3, two data bytes holding 0x1234, then the CRC. It answers kReadId, which asks
// for one register at 0x0021.
const Bytes kIdReply{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};

// Puts the Modbus TCP header before the unit and PDU: transaction id high byte first, protocol id
// 0, then the length. The length's high byte is fixed at 0, so unitAndPdu may hold 255 bytes at
// most. For id 0x0102 and 01 03 02 12 34 the result is 01 02 00 00 00 05 01 03 02 12 34, with no
// CRC.
Bytes Adu(std::uint16_t tid, const Bytes& unitAndPdu) {
    Bytes b{
        static_cast<std::uint8_t>(tid >> 8),         static_cast<std::uint8_t>(tid & 0xFF), 0, 0, 0,
        static_cast<std::uint8_t>(unitAndPdu.size())};
    b.insert(b.end(), unitAndPdu.begin(), unitAndPdu.end());
    return b;
}

// Reads back the id that Adu writes; adu must hold at least two bytes.
std::uint16_t Tid(const Bytes& adu) {
    return static_cast<std::uint16_t>((adu[0] << 8) | adu[1]);
}

// Within this unnamed namespace the fixture's name hides tqm::NetworkLine, so code that means the
// latter must qualify it.
class NetworkLine : public ::testing::Test {
  protected:
    NetworkLine() { backend_.setNetworkLines(LinkedNetworkLines()); }
    void Use(const QString& device) { device_ = device; }
    QString Url(const char* scheme, std::uint16_t port) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port);
    }
    // Returns the result of sio_open alone. The rate set here is the one that later tests find as
    // 9600 and repeat as the same again.
    int Open() {
        const int rc = backend_.sio_open(1);
        if (rc == SIO_OK)
            backend_.sio_ioctl(1, GetBaudCode(9600), BIT_8 | P_NONE | STOP_1);
        return rc;
    }
    // Passes on what sio_write gives: 8 for the whole of kReadId, or a code such as SIO_PORTLOST.
    int Write(const Bytes& b) {
        return backend_.sio_write(1, reinterpret_cast<const char*>(b.data()),
                                  static_cast<int>(b.size()));
    }
    // Reads without an event loop until `want` bytes came or the port failed (5 s at most).
    // Returns the bytes, or the failure code in *rc.
    Bytes ReadPolled(std::size_t want, int* rc = nullptr) {
        Bytes got;
        const QDeadlineTimer deadline(5000);
        // A read can bring more than is still wanted, so the result may be longer than `want`.
        // When the time runs out it is shorter and *rc stays untouched, which is why callers give
        // rc a value first.
        while (got.size() < want && !deadline.hasExpired()) {
            char buf[64];
            const int n = backend_.sio_read(1, buf, sizeof buf);
            // A negative n is a code and not a length, so it must be dealt with before the insert
            // below. Bytes that came before the failure are still returned.
            if (n < 0) {
                if (rc)
                    *rc = n;
                return got;
            }
            got.insert(got.end(), buf, buf + n);
            if (n == 0)
                QThread::usleep(200);  // a bounded readiness poll, as the command line's
        }
        return got;
    }
    QString device_;
    // The lambda reads device_ each time it is called, so a name given to Use after construction
    // still counts. device_ is declared first and therefore outlives the back-end that refers to
    // it.
    QtSerialBackend backend_{[this] { return QMap<int, QString>{{1, device_}}; }};
};

TEST_F(NetworkLine, RawTcpPassesFramesAndAClosedConnectionIsALostPort) {
    // Only the first request is answered. The empty answer to the second makes the server end the
    // connection, which the second half of the test relies on.
    int asked = 0;
    ScriptedTcpServer server(ScriptedTcpServer::RtuRequest,
                             [&](const Bytes&) { return ++asked == 1 ? kIdReply : Bytes{}; });
    Use(Url("tcp", server.port()));
    ASSERT_EQ(Open(), SIO_OK) << backend_.sio_lastError(1).toStdString();
    EXPECT_TRUE(backend_.isOpen(1));
    EXPECT_EQ(backend_.sio_getbaud(1), 9600);
    ASSERT_EQ(Write(kReadId), 8);
    EXPECT_EQ(ReadPolled(kIdReply.size()), kIdReply);
    EXPECT_EQ(server.requests(), std::vector<Bytes>{kReadId});

    ASSERT_EQ(Write(kReadId), 8);
    int rc = 0;
    EXPECT_TRUE(ReadPolled(1, &rc).empty());
    EXPECT_EQ(rc, SIO_PORTLOST);
    EXPECT_TRUE(backend_.sio_lastError(1).contains("closed the connection"))
        << backend_.sio_lastError(1).toStdString();
    // The loss lasts: a write after the failed read gets the same code, while closing the port
    // still succeeds.
    EXPECT_EQ(Write(kReadId), SIO_PORTLOST);
    EXPECT_EQ(backend_.sio_close(1), SIO_OK);
    // Open again: a new connection.
    EXPECT_EQ(Open(), SIO_OK);
}

TEST_F(NetworkLine, TellsOfArrivalsAndOfTheEndFromTheEventLoop) {
    int asked = 0;
    ScriptedTcpServer server(ScriptedTcpServer::MbapRequest, [&](const Bytes& adu) {
        return ++asked == 1 ? Adu(Tid(adu), {0x01, 0x03, 0x02, 0x12, 0x34}) : Bytes{};
    });
    Use(Url("mbtcp", server.port()));
    ASSERT_EQ(Open(), SIO_OK) << backend_.sio_lastError(1).toStdString();
    Bytes got;
    int last = 0;
    QEventLoop loop;
    // Reads until sio_read gives 0 or a failure code, since one call may stand for several
    // arrivals. A partial reply leaves the loop running for the next call; a full reply or a
    // failure ends it.
    ASSERT_TRUE(backend_.sio_notify(1, [&] {
        char buf[64];
        while ((last = backend_.sio_read(1, buf, sizeof buf)) > 0)
            got.insert(got.end(), buf, buf + last);
        if (got.size() >= kIdReply.size() || last < 0)
            loop.quit();
    }));
    // Without this limit a notification that never comes would hang the test instead of failing
    // the check after the loop.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    ASSERT_EQ(Write(kReadId), 8);
    loop.exec();
    EXPECT_EQ(got, kIdReply) << "the ADU comes back as the RTU frame, its CRC made afresh";

    // The seven bytes of the first reply would otherwise satisfy the size check, and the next
    // callback would quit the loop whatever it had read.
    got.clear();
    ASSERT_EQ(Write(kReadId), 8);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(last, SIO_PORTLOST) << "the end is told without another read being asked for";
}

TEST_F(NetworkLine, ModbusTcpTakesOnlyTheAnswerToTheRequestOnTheLine) {
    ScriptedTcpServer server(ScriptedTcpServer::MbapRequest, [](const Bytes& adu) {
        // A late answer to an earlier request first, then this one's, in one segment.
        Bytes both = Adu(static_cast<std::uint16_t>(Tid(adu) - 1), {0x01, 0x03, 0x02, 0x00, 0x01});
        // The two answers differ in value as well as in id: 0x0001 in the late one, 0x1234 here.
        // Taking the wrong one would therefore show in the bytes compared with kIdReply.
        const Bytes mine = Adu(Tid(adu), {0x01, 0x03, 0x02, 0x12, 0x34});
        both.insert(both.end(), mine.begin(), mine.end());
        return both;
    });
    Use(Url("mbtcp", server.port()));
    ASSERT_EQ(Open(), SIO_OK);
    // Repeated because anything left over from a late answer would turn up in the next round's
    // read.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Write(kReadId), 8);
        EXPECT_EQ(ReadPolled(kIdReply.size()), kIdReply) << "request " << i;
    }
    const std::vector<Bytes> sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(Tid(sent[0]), Tid(sent[1]));
    EXPECT_NE(Tid(sent[1]), Tid(sent[2]));
    // A frame whose CRC does not check is no request to translate.
    Bytes bad = kReadId;
    // Turns the last CRC byte from 0x00 into 0x01 and leaves the rest of the request intact.
    bad.back() ^= 1;
    EXPECT_EQ(Write(bad), SIO_BADPARM);
    EXPECT_TRUE(backend_.sio_lastError(1).contains("CRC"))
        << backend_.sio_lastError(1).toStdString();
}

TEST_F(NetworkLine, AStreamThatIsNotModbusTcpEndsTheConnectionSayingSo) {
    // A raw device server behind a mbtcp:// name answers in RTU.
    ScriptedTcpServer server(ScriptedTcpServer::MbapRequest, [](const Bytes&) { return kIdReply; });
    Use(Url("mbtcp", server.port()));
    ASSERT_EQ(Open(), SIO_OK);
    // Read as a Modbus TCP header, the reply 01 03 02 12 34 B5 33 has 0x0212 where the protocol id
    // must be 0.
    ASSERT_EQ(Write(kReadId), 8);
    int rc = 0;
    EXPECT_TRUE(ReadPolled(1, &rc).empty());
    EXPECT_EQ(rc, SIO_PORTLOST);
    EXPECT_TRUE(backend_.sio_lastError(1).contains("not Modbus TCP"))
        << backend_.sio_lastError(1).toStdString();
}

TEST_F(NetworkLine, TheRateBelongsToTheServer) {
    ScriptedTcpServer server(ScriptedTcpServer::RtuRequest, [](const Bytes&) { return kIdReply; });
    Use(Url("tcp", server.port()));
    ASSERT_EQ(Open(), SIO_OK);
    EXPECT_EQ(backend_.sio_ioctl(1, GetBaudCode(9600), BIT_8), SIO_OK) << "the same again";
    EXPECT_EQ(backend_.sio_flowctrl(1, 0), SIO_OK);
    EXPECT_EQ(backend_.sio_DTR(1, 1), SIO_OK);
    EXPECT_EQ(backend_.sio_ioctl(1, GetBaudCode(19200), BIT_8), SIO_BADPARM);
    EXPECT_TRUE(backend_.sio_lastError(1).contains("set on the server"))
        << backend_.sio_lastError(1).toStdString();
    // The refused change must leave the earlier rate in place.
    EXPECT_EQ(backend_.sio_getbaud(1), 9600);
    // This code and the next are the nearest ones outside 0 to kBaudTableSize - 1.
    EXPECT_EQ(backend_.sio_ioctl(1, -1, BIT_8), SIO_BADPARM);
    EXPECT_EQ(backend_.sio_ioctl(1, kBaudTableSize, BIT_8), SIO_BADPARM);
    EXPECT_EQ(backend_.sio_open(1), SIO_OPENFAIL);
    EXPECT_TRUE(backend_.sio_lastError(1).contains("already open"))
        << backend_.sio_lastError(1).toStdString();
}

TEST_F(NetworkLine, AConnectionThatIsNeverAcceptedTimesOut) {
    // A listener whose queue is full: the kernel drops further connection attempts unanswered.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind lets the kernel choose a free one; getsockname then writes it into
    // the same structure for the connections below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    // Asks for the shortest queue. Nothing here calls accept, so a connection that enters the
    // queue keeps its place.
    ASSERT_EQ(::listen(fd, 0), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::vector<int> fillers;
    NetworkAddress address{NetworkAddress::Kind::RawTcp, QStringLiteral("127.0.0.1"),
                           ntohs(a.sin_port)};
    int rc = SIO_OK;
    // The queue takes one or two before it is full, depending on the kernel.
    for (int i = 0; i < 4 && rc == SIO_OK; ++i) {
        NetworkPort port(address, QStringLiteral("tcp://127.0.0.1"));
        // Waits 300 ms at most. While the queue has room the kernel completes the connection by
        // itself and this gives SIO_OK, so the loop goes round again with one more filler.
        rc = port.Open(300);
        if (rc != SIO_OK) {
            EXPECT_EQ(rc, SIO_OPENFAIL);
            EXPECT_TRUE(port.LastError().contains("timed out")) << port.LastError().toStdString();
        }
        // Non-blocking, because connect would otherwise wait once the queue is full. Its result
        // does not matter; the descriptor is kept open so that the connection holds its place
        // until the end.
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    EXPECT_EQ(rc, SIO_OPENFAIL);
    for (int f : fillers)
        ::close(f);
    ::close(fd);
}

// The back-end makes its network lines only through the maker it was given: without one, or
// with one that has none (tqm8lk-cli whose network module is missing), the device does not open
// and says why; the maker is asked only when a network device is opened.
TEST(NetworkDevice, OpensOnlyThroughTheMakerItWasGiven) {
    // No server is needed at this address: neither of the two opens below gets as far as
    // connecting.
    QtSerialBackend backend([] { return QMap<int, QString>{{1, "tcp://127.0.0.1:9"}}; });
    EXPECT_EQ(backend.sio_open(1), SIO_OPENFAIL);
    EXPECT_TRUE(backend.sio_lastError(1).contains("no network lines"))
        << backend.sio_lastError(1).toStdString();
    EXPECT_FALSE(backend.isOpen(1));

    int asked = 0;
    backend.setNetworkLines([&asked](const NetworkAddress& a, const QString&,
                                     QString& why) -> std::unique_ptr<tqm::NetworkLine> {
        ++asked;
        EXPECT_EQ(a.port, 9);
        why = QStringLiteral("the module is missing");
        return nullptr;
    });
    EXPECT_EQ(backend.sio_open(1), SIO_OPENFAIL);
    // Exactly 1: handing over the maker did not call it, the open did.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(backend.sio_lastError(1).contains("tcp://127.0.0.1:9: the module is missing"))
        << backend.sio_lastError(1).toStdString();

    ScriptedTcpServer server(ScriptedTcpServer::RtuRequest, [](const Bytes&) { return Bytes{}; });
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(server.port());
    QtSerialBackend linked([url] { return QMap<int, QString>{{2, url}}; });
    const NetworkLineMaker made = LinkedNetworkLines();
    // Wraps the linked maker only to count the calls. The count goes on from 1, so one open brings
    // it to 2.
    linked.setNetworkLines([&asked, made](const NetworkAddress& a, const QString& d, QString& why) {
        ++asked;
        return made(a, d, why);
    });
    EXPECT_EQ(linked.sio_open(2), SIO_OK) << linked.sio_lastError(2).toStdString();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(linked.isOpen(2));
    EXPECT_EQ(linked.sio_close(2), SIO_OK);
}

TEST(NetworkDevice, NamesTakenAndRefused) {
    // `network` is about the scheme alone and `valid` about the whole name, so a bad port still
    // counts as a network device. The last three fields are compared only for valid names.
    const struct {
        const char* device;
        bool network;
        bool valid;
        NetworkAddress::Kind kind;
        const char* host;
        quint16 port;
    } cases[] = {
        {"tcp://10.0.0.5:4001", true, true, NetworkAddress::Kind::RawTcp, "10.0.0.5", 4001},
        {"mbtcp://gateway.plant:502", true, true, NetworkAddress::Kind::ModbusTcp, "gateway.plant",
         502},
        {"TCP://[::1]:4001", true, true, NetworkAddress::Kind::RawTcp, "::1", 4001},
        {"tcp://10.0.0.5", true, false, {}, "", 0},
        {"tcp://10.0.0.5:0", true, false, {}, "", 0},
        {"tcp://10.0.0.5:70000", true, false, {}, "", 0},
        {"tcp://:4001", true, false, {}, "", 0},
        {"mbtcp://10.0.0.5:502/unit/1", true, false, {}, "", 0},
        {"/dev/ttyUSB0", false, false, {}, "", 0},
        {"udp://10.0.0.5:4001", false, false, {}, "", 0},
    };
    for (const auto& c : cases) {
        const QString device = QString::fromLatin1(c.device);
        EXPECT_EQ(IsNetworkDevice(device), c.network) << c.device;
        if (!c.network)
            continue;
        QString why;
        const std::optional<NetworkAddress> a = ParseNetworkDevice(device, why);
        // Has to be an ASSERT, as a mismatch must stop the test before the address is used below.
        ASSERT_EQ(a.has_value(), c.valid) << c.device;
        if (!a) {
            // The hint shows the tcp form for a faulty mbtcp name too.
            EXPECT_TRUE(why.contains("tcp://HOST:PORT")) << c.device;
            continue;
        }
        EXPECT_EQ(a->kind, c.kind) << c.device;
        // The host comes without the brackets of an IPv6 address: [::1] gives ::1.
        EXPECT_EQ(a->host, QLatin1String(c.host)) << c.device;
        EXPECT_EQ(a->port, c.port) << c.device;
    }
}

}  // namespace
}  // namespace tqm
