#pragma once

#include <QByteArray>
#include <QMap>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "serial/network_line.h"
#include "serial/pcomm.h"
#include "serial/rs485_direction.h"

namespace tqm {

// The serial back-end over QSerialPort. Works without an event loop: reads and writes wait on
// the port themselves; with one, it also reports arrivals as they come (sio_notify). A port
// that fails after it was opened (peer gone, adapter unplugged) is closed at once, and the next
// sio_read reports SIO_PORTLOST. A device named tcp://HOST:PORT or mbtcp://HOST:PORT is a
// network line (network_port.h) behind the same routines, made by the maker the program gives
// (setNetworkLines); without one such a device does not open.
class QtSerialBackend : public PComm {
  public:
    // Port number -> device path, asked at every open. The application answers from its port
    // registry (the [Ports] entries and the system devices numbered in this run), tests with a
    // map of their own pseudo-terminals. The back-end itself never enumerates system ports.
    using PortMapSource = std::function<QMap<int, QString>()>;

    explicit QtSerialBackend(PortMapSource portMap = {});
    ~QtSerialBackend() override;
    QtSerialBackend(const QtSerialBackend&) = delete;
    QtSerialBackend& operator=(const QtSerialBackend&) = delete;

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_read(int port, char* buf, int len) override;
    int sio_wait(int port, long maxMs) override;
    int sio_write(int port, const char* buf, int len) override;
    int sio_GetWriteTimeouts(int port, unsigned long* ms) override;
    int sio_SetWriteTimeouts(int port, unsigned long ms) override;
    QString sio_lastError(int port) const override;
    QString sio_devicePath(int port) const override;
    bool sio_notify(int port, const std::function<void()>& onReadable) override;

    // Port number -> device as it stands now.
    QMap<int, QString> PortMap() const;
    // One number's device where it can be told without the whole map (the command line: a
    // [Ports] entry wins over any system device, so it needs no look at them); an empty answer
    // leaves it to the map.
    using PortLookup = std::function<QString(int port)>;
    void setPortLookup(PortLookup lookup) { portLookup_ = std::move(lookup); }
    // Whether the device behind the number is open in this back-end right now.
    bool isOpen(int port) const;

    // RS-485 direction control for the port from its next open on (off by default: most
    // adapters switch by themselves): the driver's RS-485 mode where it has one, else RTS raised
    // around each send. While it is on, the direction owns RTS and sio_RTS changes nothing.
    void setRs485(int port, bool on);
    // Asked at every open whether a port wants direction control (the settings' per-port
    // choice); setRs485 turns it on whatever this says.
    void setRs485Source(std::function<bool(int port)> source) { rs485Source_ = std::move(source); }
    // How the open port drives the direction; Off when closed or not asked for.
    Rs485Direction rs485Direction(int port) const;

    // Where network lines come from: LinkedNetworkLines() in a program that links QtNetwork,
    // a module loaded on demand in tqm8lk-cli.
    void setNetworkLines(NetworkLineMaker maker) { networkLines_ = std::move(maker); }

  private:
    struct Line {
        qint32 baud = 9600;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
        QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    };
    struct Port {
        std::unique_ptr<QSerialPort> sp;
        QString device;
        bool pseudoTerminal = false;
        bool lost = false;
        bool configuring = false;
        QByteArray keptOnLoss;  // bytes read before the loss, handed out before SIO_PORTLOST
        Line line;
        unsigned long writeTimeoutMs = 1000;
        bool rs485 = false;
        Rs485Direction direction = Rs485Direction::Off;
        QString lastError;
        std::function<void()> notify;        // told of bytes and failures, from the event loop
        std::unique_ptr<QTimer> lossNotice;  // tells it of a failure once the error has passed
    };

    Port& Slot(int port);
    Port* OpenSlot(int port);
    void OnPortError(int port, QSerialPort::SerialPortError error);
    // Runs a setter of an open port. A pseudo-terminal keeps 8N1 whatever it is told and some
    // setters report that as a failure; those refusals are not failures of the port.
    int ApplySetting(Port& p, const std::function<bool(QSerialPort&)>& set, const char* what);

    // The network line open under a number, if that is what it is.
    NetworkLine* Net(int port) const;
    int OpenNetwork(int port, const QString& device);

    PortMapSource portMap_;
    PortLookup portLookup_;
    std::function<bool(int port)> rs485Source_;
    std::map<int, Port> ports_;
    NetworkLineMaker networkLines_;
    std::map<int, std::unique_ptr<NetworkLine>> net_;
};

// The reason a device cannot be opened for lack of permission, with the group that owns it
// ("... the user must be a member of the group 'dialout' that owns /dev/ttyUSB0").
QString PermissionHint(const QString& device);
// True for the slave side of a pseudo-terminal (also through a symbolic link).
bool IsPseudoTerminal(const QString& device);

}  // namespace tqm
