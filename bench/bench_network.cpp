// One read over the network beside the same over the pseudo-terminal: tqm8lk-cli's exchange
// (Link::Exchange of the temperature, 9600 8N1) against tqm8lk-sim directly on its pty, through
// Debian's ser2net bridging that pty to a loopback port (tcp://), through the simulator's own
// raw front (tcp://) and through its Modbus TCP gateway (mbtcp://). Every path ends on the same
// simulated line, so the difference is what the network path adds.
//
//   bench_network --sim <tqm8lk-sim> [--reads 100]
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "bench/link_exchanges.h"
#include "bench/sim_child.h"
#include "cli/link.h"
#include "module/registers.h"
#include "serial/qt_serial_backend.h"

namespace {

using namespace tqm;
using namespace tqm::bench;

QString Front(SimChild& child, const std::string& what) {
    const long at = child.WaitFor(what + ": ", 0, 5000);
    if (at < 0)
        return QString();
    const std::string line = child.LineAt(at).text;
    return QString::fromStdString(line.substr(line.find(": ") + 2)).trimmed();
}

// Port 0 lets the system pick an unused loopback port. The probe stops listening when it goes out
// of scope, which leaves the number for ser2net to bind; 0 is returned if listening failed.
quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Polls until something listens on the port, because a started process has not necessarily opened
// its socket yet. A refused attempt returns quickly, so the pauses make up about 10 s (500 x 20
// ms) before giving up. The successful probe connection is dropped on return, before any read is
// timed.
bool Accepts(quint16 port) {
    for (int i = 0; i < 500; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// `pty` is the direct path's median in ms, or 0 for the row that has no baseline. With a median of
// 31.50 and a pty of 30.00, the row says "adds 1.50 ms". No samples at all gives a FAILED row.
void Row(const std::string& what, const std::vector<double>& ms, double pty) {
    if (ms.empty()) {
        PrintRow("11", what, "failed", "-", "-", "FAILED");
        return;
    }
    const Summary s = Summarise(ms);
    PrintRow("11", what,
             Fixed(s.median, 2) + " ms median (p95 " + Fixed(s.p95, 2) + ", n " +
                 std::to_string(s.n) + ")",
             pty > 0 ? "pty " + Fixed(pty, 2) + " ms; adds " + Fixed(s.median - pty, 2) + " ms"
                     : std::string("-"),
             "-", "-");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int simAt = static_cast<int>(args.indexOf(QStringLiteral("--sim")));
    if (simAt < 0 || simAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: bench_network --sim <tqm8lk-sim> [--reads N]\n");
        return 2;
    }
    const int readsAt = static_cast<int>(args.indexOf(QStringLiteral("--reads")));
    const int reads = readsAt >= 0 && readsAt + 1 < args.size() ? args[readsAt + 1].toInt() : 100;

    PrivateHome home;
    qputenv("TQM8LK_ONLY_LISTED_PORTS", "1");
    SimChild child;
    const std::string link = (home.path() + QStringLiteral("/ttyBENCH")).toStdString();
    std::string error;
    if (!child.Start(args[simAt + 1].toStdString(),
                     {"--link", link, "--seed", "1", "--tcp", "0", "--mbtcp", "0"}, error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    const QString tcp = Front(child, "tcp");
    const QString mbtcp = Front(child, "mbtcp");

    // Measured first, since its median is the baseline that the later rows are compared with.
    const std::vector<double> direct = LinkExchanges(QString::fromStdString(link), reads);
    const Summary pty = Summarise(direct);
    Row("one read, 9600 8N1, pty", direct, 0);

    // Only these directories are searched, not PATH, which often lacks the sbin ones for ordinary
    // users.
    const QString ser2net = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                                           {"/usr/sbin", "/usr/bin", "/sbin"});
    if (ser2net.isEmpty()) {
        PrintRow("11", "one read through ser2net", "ser2net not installed", "-", "-", "-");
    } else {
        const quint16 port = FreePort();
        QFile config(home.path() + QStringLiteral("/ser2net.yaml"));
        config.open(QIODevice::WriteOnly);
        // ser2net opens the same link at the same 9600 8N1 as the direct run, so only the bridge
        // differs.
        config.write(QStringLiteral("connection: &sim\n  accepter: tcp,127.0.0.1,%1\n"
                                    "  enable: on\n  connector: serialdev,%2,9600n81,local\n")
                         .arg(port)
                         .arg(QString::fromStdString(link))
                         .toUtf8());
        // Closing flushes the text to disk before ser2net reads it.
        config.close();
        QProcess server;
        // -n keeps ser2net in the foreground, so the process held here is the server itself and
        // terminate() below reaches it.
        server.start(ser2net, {"-c", config.fileName(), "-n", "-d", "-P",
                               home.path() + QStringLiteral("/ser2net.pid")});
        if (server.waitForStarted() && Accepts(port))
            Row("one read, 9600 8N1, ser2net over the loopback (tcp://)",
                LinkExchanges(QStringLiteral("tcp://127.0.0.1:%1").arg(port), reads), pty.median);
        else
            PrintRow("11", "one read through ser2net", "ser2net did not start", "-", "-", "FAILED");
        // ser2net has to let go of the pty before the simulator's own fronts are timed on the same
        // line.
        server.terminate();
        server.waitForFinished(5000);
    }
    Row("one read, 9600 8N1, simulator's raw front (tcp://)", LinkExchanges(tcp, reads),
        pty.median);
    Row("one read, 9600 8N1, simulator's Modbus TCP gateway (mbtcp://)",
        LinkExchanges(mbtcp, reads), pty.median);
    child.Stop();
    return 0;
}
