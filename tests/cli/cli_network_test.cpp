// tqm8lk-cli on a line reached over the network: a device server in raw mode (tcp://) and a
// Modbus TCP gateway (mbtcp://), each played by a scripted server on the loopback; what the
// command line sends is checked byte by byte, and a refused connection, a connection the server
// ends and a gateway's own exceptions are said as the command line says a port's faults.
#include <gtest/gtest.h>

#include <algorithm>

#include "rtu/frame_helpers.h"
#include "support/cli_on_pty.h"
#include "support/scripted_tcp_server.h"

namespace tqm::testing {
namespace {

Bytes WithCrc(Bytes b) {
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC(b, static_cast<std::int16_t>(b.size()), lo, hi);
    b.push_back(lo);
    b.push_back(hi);
    return b;
}

// The PDU of a read of `count` registers that all hold 0x1234.
Bytes ReadPdu(std::uint8_t count) {
    Bytes pdu{0x03, static_cast<std::uint8_t>(2 * count)};
    for (int i = 0; i < count; ++i) {
        pdu.push_back(0x12);
        pdu.push_back(0x34);
    }
    return pdu;
}

// A module at address 1 whose every register holds 0x1234; writes are echoed.
Bytes ModuleAnswer(const Bytes& rtu) {
    if (rtu.size() == 8 && rtu[0] == 1 && rtu[1] == 0x03) {
        Bytes reply{0x01};
        const Bytes pdu = ReadPdu(rtu[5]);
        reply.insert(reply.end(), pdu.begin(), pdu.end());
        return WithCrc(reply);
    }
    if (rtu.size() == 8 && rtu[0] == 1 && rtu[1] == 0x06)
        return rtu;
    return {};
}

// The same module behind a Modbus TCP gateway: the request's header checked, the answer's
// header made with the request's transaction id.
Bytes GatewayAnswer(const Bytes& adu, std::uint8_t gatewayException = 0) {
    if (adu.size() < 8 || adu[2] != 0 || adu[3] != 0)
        return {};
    Bytes pdu;
    if (gatewayException != 0)
        pdu = {static_cast<std::uint8_t>(adu[7] | 0x80), gatewayException};
    else if (adu[6] == 1 && adu[7] == 0x03)
        pdu = ReadPdu(adu[11]);
    else if (adu[6] == 1 && adu[7] == 0x06)
        pdu.assign(adu.begin() + 7, adu.end());
    else
        pdu = {static_cast<std::uint8_t>(adu[7] | 0x80), 0x0B};
    Bytes out{adu[0], adu[1], 0x00, 0x00, 0x00, static_cast<std::uint8_t>(pdu.size() + 1), adu[6]};
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

class CliOverNetwork : public CliOnPtyTest {
  protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }
    static QString Url(const char* scheme, std::uint16_t port) {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port);
    }
};

TEST_F(CliOverNetwork, ReadsThroughARawDeviceServerByPathAndByPortsEntry) {
    ScriptedTcpServer server(ScriptedTcpServer::RtuRequest, ModuleAnswer);
    ASSERT_NE(server.port(), 0);
    const QString url = Url("tcp", server.port());
    Ran r = cli({"read", url, "id"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "id = 4660\n");
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests()[0][0], 0x01);
    EXPECT_EQ(server.requests()[0][1], 0x03);
    EXPECT_TRUE(CheckCRC(server.requests()[0], 8)) << "RTU frames pass the server unchanged";

    // Through a [Ports] entry; the write goes out as it is (its read-back finds the scripted
    // module's fixed value).
    ListAsCom1(url);
    r = cli({"write", "COM1", "interval=600"});
    EXPECT_TRUE(r.err.contains(QLatin1String("wrote 600, read back 4660"))) << r.err.toStdString();
    const std::vector<Bytes> got = server.requests();
    EXPECT_NE(std::find(got.begin(), got.end(), WithCrc({0x01, 0x06, 0x00, 0x0F, 0x02, 0x58})),
              got.end());
}

TEST_F(CliOverNetwork, ReadsThroughAModbusTcpGateway) {
    ScriptedTcpServer server(ScriptedTcpServer::MbapRequest,
                             [](const Bytes& adu) { return GatewayAnswer(adu); });
    ASSERT_NE(server.port(), 0);
    const QString url = Url("mbtcp", server.port());
    Ran r = cli({"read", url, "id", "interval"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("id = 4660\n"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count('\n'), 2) << r.out.toStdString();
    const std::vector<Bytes> got = server.requests();
    ASSERT_GE(got.size(), 2u);
    // Header, unit 1, the PDU of a one-register read, no CRC; each request its own id.
    for (const Bytes& adu : got) {
        ASSERT_EQ(adu.size(), 12u);
        EXPECT_EQ(Bytes(adu.begin() + 2, adu.begin() + 8),
                  (Bytes{0x00, 0x00, 0x00, 0x06, 0x01, 0x03}));
        EXPECT_EQ(adu[10], 0x00) << "a register count below 256";
    }
    EXPECT_NE(Bytes(got[0].begin(), got[0].begin() + 2), Bytes(got[1].begin(), got[1].begin() + 2));
}

TEST_F(CliOverNetwork, AGatewaysOwnExceptionsAreSaidInWords) {
    const struct {
        std::uint8_t code;
        const char* words;
    } cases[] = {{0x0A, "gateway path unavailable"},
                 {0x0B, "gateway target device failed to respond"}};
    for (const auto& c : cases) {
        ScriptedTcpServer server(ScriptedTcpServer::MbapRequest,
                                 [&c](const Bytes& adu) { return GatewayAnswer(adu, c.code); });
        const Ran r = cli({"read", Url("mbtcp", server.port()), "id"});
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.words))) << r.err.toStdString();
    }
}

TEST_F(CliOverNetwork, ARefusedConnectionIsAPortThatCannotOpen) {
    std::uint16_t closedPort = 0;
    {
        // A port the system handed out and nobody listens at any more.
        ScriptedTcpServer gone(ScriptedTcpServer::RtuRequest, ModuleAnswer);
        closedPort = gone.port();
    }
    for (const char* scheme : {"tcp", "mbtcp"}) {
        const Ran r = cli({"read", Url(scheme, closedPort), "id"});
        EXPECT_EQ(r.code, 3) << scheme << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("cannot open"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("connection refused"))) << r.err.toStdString();
    }
    const Ran bad = cli({"read", "tcp://127.0.0.1", "id"});
    EXPECT_EQ(bad.code, 3) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains(QLatin1String("tcp://HOST:PORT"))) << bad.err.toStdString();
}

TEST_F(CliOverNetwork, AServerThatEndsTheConnectionMidWatchEndsItAsALostPort) {
    for (const char* scheme : {"tcp", "mbtcp"}) {
        const bool mb = QLatin1String(scheme) == QLatin1String("mbtcp");
        int answered = 0;
        ScriptedTcpServer server(mb ? ScriptedTcpServer::Framing(ScriptedTcpServer::MbapRequest)
                                    : ScriptedTcpServer::Framing(ScriptedTcpServer::RtuRequest),
                                 [&](const Bytes& request) {
                                     // Two readings, then the server goes away.
                                     if (++answered > 2)
                                         return Bytes{};
                                     return mb ? GatewayAnswer(request) : ModuleAnswer(request);
                                 });
        const Ran r =
            cli({"watch", Url(scheme, server.port()), "--every", "0.05", "--count", "10"}, 20000);
        EXPECT_EQ(r.code, 3) << scheme << ": " << r.err.toStdString();
        EXPECT_EQ(r.out.count('\n'), 3)
            << "a heading and two readings; " << scheme << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("port lost")))
            << scheme << ": " << r.err.toStdString();
    }
}

TEST_F(CliOverNetwork, TheLineRateBelongsToTheServer) {
    ScriptedTcpServer server(ScriptedTcpServer::RtuRequest, ModuleAnswer);
    // The first setting is taken as the server's; reading at any rate works.
    const Ran r = cli({"read", Url("tcp", server.port()), "--baud", "19200", "id"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

}  // namespace
}  // namespace tqm::testing
