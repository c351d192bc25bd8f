// The network lines with real components, each started and stopped by the test: tqm8lk-sim's
// own device server (--tcp) and gateway (--mbtcp) with mbpoll and the command line; Debian's
// ser2net bridging the simulator's pseudo-terminal to a loopback port; pymodbus's Modbus TCP
// server, an implementation nobody here wrote. A test whose tool is not installed is skipped.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "support/cli_on_pty.h"

#ifndef TQM8LK_PYMODBUS_SERVER
#error "TQM8LK_PYMODBUS_SERVER (the path of pymodbus_server.py) must be defined"
#endif

namespace tqm::testing {
namespace {

// A loopback port nobody listens at right now.
quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Waits (at most 10 s) until something accepts connections at the port.
bool Accepts(quint16 port) {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200))
            return true;
        // A readiness poll of a server we do not control (ser2net says nothing when it
        // listens); no result depends on how long it takes.
        QThread::msleep(20);
    }
    return false;
}

// A server process started by a test and stopped at its end.
struct Background {
    QProcess p;
    ~Background() {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished();
            }
        }
    }
};

class NetworkComponents : public CliOnPtyTest {
  protected:
    // The simulator with its fronts; the URL it prints for `what` ("tcp" or "mbtcp").
    QString StartSimWith(const QStringList& fronts, const QString& what) {
        StartSimulator(fronts);
        if (!sim_ || !sim_->started() || !sim_->waitFor(what + QStringLiteral(": ")))
            return QString();
        const QRegularExpression url(QStringLiteral("^%1: (\\S+)$").arg(what),
                                     QRegularExpression::MultilineOption);
        return url.match(sim_->output()).captured(1);
    }
    static QString Tool(const char* name) {
        return QStandardPaths::findExecutable(QLatin1String(name),
                                              {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    }
    static Ran Run(const QString& exe, const QStringList& args) {
        QProcess p;
        p.start(exe, args);
        return Finish(p, 20000);
    }
};

TEST_F(NetworkComponents, MbpollReadsTheSimulatorsModbusTcpGateway) {
    const QString mbpoll = Tool("mbpoll");
    if (mbpoll.isEmpty())
        GTEST_SKIP() << "mbpoll is not installed";
    const QString url = StartSimWith({"--mbtcp", "0"}, QStringLiteral("mbtcp"));
    ASSERT_FALSE(url.isEmpty()) << sim_->output().toStdString();
    const QString port = url.section(QLatin1Char(':'), -1);
    Ran r =
        Run(mbpoll, {"-m", "tcp", "-a", "1", "-r", "5", "-c", "1", "-1", "127.0.0.1", "-p", port});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("[5]: \t")) << r.out.toStdString();
    // Register numbers from 0: the firmware's fields as the pty test reads them.
    r = Run(mbpoll,
            {"-m", "tcp", "-a", "1", "-0", "-r", "1", "-c", "3", "-1", "127.0.0.1", "-p", port});
    EXPECT_TRUE(r.out.contains("[1]: \t1")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("[3]: \t5")) << r.out.toStdString();
    EXPECT_TRUE(sim_->waitFor("RX 01 03 00 01 00 03"));
    // The module's own exception, and the gateway's when no station answers.
    r = Run(mbpoll, {"-m", "tcp", "-a", "1", "-0", "-r", "5", "-1", "127.0.0.1", "-p", port});
    EXPECT_TRUE(r.err.contains("Illegal data address")) << r.err.toStdString();
    r = Run(mbpoll,
            {"-m", "tcp", "-a", "9", "-0", "-r", "0", "-1", "-o", "3", "127.0.0.1", "-p", port});
    EXPECT_TRUE(r.err.contains("Target device failed to respond")) << r.err.toStdString();
}

TEST_F(NetworkComponents, TheCliReadsTheSameThroughBothFrontsAndSaysTheGatewaysException) {
    const QString tcp = StartSimWith({"--tcp", "0", "--mbtcp", "0"}, QStringLiteral("tcp"));
    ASSERT_FALSE(tcp.isEmpty()) << sim_->output().toStdString();
    ASSERT_TRUE(sim_->waitFor(QStringLiteral("mbtcp: ")));
    const QString mbtcp =
        QRegularExpression(QStringLiteral("^mbtcp: (\\S+)$"), QRegularExpression::MultilineOption)
            .match(sim_->output())
            .captured(1);
    const Ran a = cli({"read", tcp, "id", "sensor-type"});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    const Ran b = cli({"read", mbtcp, "id", "sensor-type"});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    EXPECT_EQ(a.out, b.out);
    EXPECT_TRUE(a.out.startsWith("id = ")) << a.out.toStdString();
    // Station 9 is not on the line: the gateway answers for it after its second.
    const Ran none = cli({"read", mbtcp, "--address", "9", "--timeout", "3000", "id"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("gateway target device failed to respond"))
        << none.err.toStdString();
}

// Behind a device server the line's settings are the server's: the survey tries the command's
// own once (it stopped at its second setting before, as a lost port) and finds the module.
TEST_F(NetworkComponents, ASurveyThroughADeviceServerTriesTheServersSettingOnce) {
    const QString tcp = StartSimWith({"--tcp", "0"}, QStringLiteral("tcp"));
    ASSERT_FALSE(tcp.isEmpty()) << sim_->output().toStdString();
    QProcess survey;
    Start(survey, {"survey", tcp, "--json"});
    bool done = false;
    for (int i = 0; i < 1200 && !done; ++i) {
        sim_->waitFor(QStringLiteral("\x01"), 50);  // text that never comes: reads meanwhile
        done = survey.state() == QProcess::NotRunning || survey.waitForFinished(50);
    }
    ASSERT_TRUE(done);
    Ran r;
    r.code = survey.exitStatus() == QProcess::NormalExit ? survey.exitCode() : -2;
    r.out = QString::fromUtf8(survey.readAllStandardOutput());
    r.err = QString::fromUtf8(survey.readAllStandardError());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("survey: 1 settings to try")) << r.err.toStdString();
    const QJsonObject row = QJsonDocument::fromJson(r.out.split('\n').first().toUtf8()).object();
    EXPECT_EQ(row["address"].toInt(), 1) << r.out.toStdString();
    EXPECT_EQ(row["verdict"].toString(), "module") << r.out.toStdString();
}

// Behind a device server every rate would seem to answer: the scan probes once and says whose
// rate it is, here for a module at 19200 that the server reaches at its own setting.
TEST_F(NetworkComponents, AScanThroughADeviceServerFindsTheStationNotARate) {
    const QString tcp = StartSimWith({"--tcp", "0", "--baud", "19200"}, QStringLiteral("tcp"));
    ASSERT_FALSE(tcp.isEmpty()) << sim_->output().toStdString();
    Ran r = cli({"scan", tcp});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, tcp + ": station address 1 (the line's rate is set on the server)\n");
    r = cli({"scan", tcp, "--json"});
    EXPECT_EQ(r.out, QStringLiteral("[{\"address\":1,\"baud\":null,\"port\":\"%1\"}]\n").arg(tcp));
    // A scan takes a station when it answers the same twice: two probes a scan, at one rate
    // (over the module's eight rates a station away would cost three probes at each).
    const QString probe = QStringLiteral("RX 00 03 00 00 00 05");
    int from = 0;
    for (int seen = 0; seen < 4; ++seen) {
        ASSERT_TRUE(sim_->waitFor(probe, 10000, from)) << sim_->output().toStdString();
        from = static_cast<int>(sim_->output().indexOf(probe, from)) + 1;
    }
    EXPECT_EQ(sim_->output().count(probe), 4) << sim_->output().toStdString();
}

TEST_F(NetworkComponents, Ser2netBridgesThePtyForReadWriteAndWatch) {
    const QString ser2net = Tool("ser2net");
    if (ser2net.isEmpty())
        GTEST_SKIP() << "ser2net is not installed";
    StartSimulator({});
    const quint16 port = FreePort();
    ASSERT_NE(port, 0);
    QFile config(home_.filePath(QStringLiteral("ser2net.yaml")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("connection: &sim\n"
                                "  accepter: tcp,127.0.0.1,%1\n"
                                "  enable: on\n"
                                "  connector: serialdev,%2,9600n81,local\n")
                     .arg(port)
                     .arg(sim_->link())
                     .toUtf8());
    config.close();
    Background server;
    server.p.setProcessChannelMode(QProcess::MergedChannels);
    server.p.start(ser2net, {"-c", config.fileName(), "-n", "-d", "-P",
                             home_.filePath(QStringLiteral("ser2net.pid"))});
    ASSERT_TRUE(server.p.waitForStarted());
    ASSERT_TRUE(Accepts(port)) << server.p.readAll().toStdString();
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(port);

    Ran r = cli({"read", url, "interval"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = cli({"write", url, "interval=600"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(sim_->waitFor("RX 01 06 00 0F 02 58"));
    r = cli({"read", url, "interval"});
    EXPECT_EQ(r.out, "interval = 600 s\n");
    r = cli({"watch", url, "--every", "0.1", "--count", "3"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 4) << "a heading and three readings: " << r.out.toStdString();

    // The server stopped in the middle of a watch ends it as a lost port.
    QProcess watch;
    Start(watch, {"watch", url, "--every", "0.1"});
    ASSERT_TRUE(watch.waitForStarted());
    // Its first reading, through the server: only then is the server stopped (the simulator's
    // own output may still show the previous watch's last answer).
    QByteArray seen;
    QDeadlineTimer deadline(10000);
    while (seen.count('\n') < 2 && !deadline.hasExpired()) {
        watch.waitForReadyRead(100);
        seen += watch.readAllStandardOutput();
    }
    ASSERT_GE(seen.count('\n'), 2) << seen.toStdString();
    server.p.terminate();
    ASSERT_TRUE(server.p.waitForFinished(5000));
    const Ran w = Finish(watch, 20000);
    EXPECT_EQ(w.code, 3) << w.err.toStdString();
    EXPECT_TRUE(w.err.contains("port lost")) << w.err.toStdString();
}

TEST_F(NetworkComponents, TheCliReadsAnIndependentModbusTcpServer) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (QProcess::execute(python, {"-c", "import pymodbus"}) != 0)
        GTEST_SKIP() << "python3-pymodbus is not installed";
    const quint16 port = FreePort();
    ASSERT_NE(port, 0);
    Background server;
    server.p.setProcessChannelMode(QProcess::MergedChannels);
    server.p.start(python, {QStringLiteral(TQM8LK_PYMODBUS_SERVER), QString::number(port)});
    ASSERT_TRUE(server.p.waitForStarted());
    ASSERT_TRUE(server.p.waitForReadyRead(15000));
    ASSERT_TRUE(server.p.readAll().contains("listening"));
    const QString url = QStringLiteral("mbtcp://127.0.0.1:%1").arg(port);
    // The server's register n holds 1000 + n; id is register 0x21, interval 0x0F.
    const Ran r = cli({"read", url, "id", "interval"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "id = 1033\ninterval = 1015 s\n");
    const Ran w = cli({"write", url, "interval=600"});
    EXPECT_EQ(w.code, 0) << w.err.toStdString();
    EXPECT_EQ(cli({"read", url, "interval"}).out, "interval = 600 s\n");
}

}  // namespace
}  // namespace tqm::testing
