#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "rtu/bytes.h"
#include "serial/pcomm.h"
#include "sim/model/line_model.h"
#include "sim/model/module_model.h"
#include "support/virtual_time.h"

namespace tqm::testing {

// Serial ports 1 ... 100 in virtual time, with a module model on any of them.
//
// The line is timed: a character takes LineTimeUs of its bits (10 for 8N1, 11 with parity or
// a second stop bit). sio_write returns at once, but the request reaches the model
// only once its last byte is on the line and 3.5 character times (at least 1.75 ms) of silence
// have followed, the way an RTU slave finds the end of a frame; a second write that starts
// before that silence is over joins the first into one frame. The reply's bytes then become
// readable one by one at line speed, so sio_read returns exactly what has arrived by now.
//
// Line settings are compared exactly: the model hears a request only when the port's baud rate,
// parity, data bits and stop bits equal the module's at that moment (and the line is not made
// faulty). What the module sends is on the line whether anybody listens or not; an open port
// receives it intact when its settings agree, and otherwise as a UART at other settings makes
// it: garbled bytes over the same stretch of time, about as many as the port's characters that
// fit in it (fewer at a slower rate, more at a faster one, at most four for every byte sent),
// their values a pseudo-random function of the bytes sent and the two settings, never the bytes
// sent. A port changing its settings receives the rest of what is on its way that way; a port
// opened in the middle of a transmission receives only the transmissions that begin after it.
// Received bytes not read by sio_read are dropped when the port is closed or reopened, as a
// driver does.
//
// A module hearing a request (from its first byte to the silence that ends it) holds an
// auto-send that falls due meanwhile until its answer has gone out.
//
// Several modules may share one line. Each hears a request when its own settings agree with
// the port's, and answers it after its own turnaround. When two transmissions overlap on the
// line, neither arrives: the port receives, over the whole stretch the two cover, as many bytes
// as fit in it, their values a pseudo-random function of both, never a frame with a good CRC.
//
// Between a port and its line sits an adapter (setAdapter), ideal until told otherwise: one with
// a latency timer hands received bytes over in lumps, late; one that echoes returns every byte
// written as it leaves; one that needs RTS puts nothing on the line while RTS is down and hears
// nothing of it while RTS is up (what a module begins to send while RTS is up is lost).
//
// Every port is absent until added. Everything is deterministic.
class SimulatedPorts : public PComm {
  public:
    enum class State { Absent, Present, Busy, NoAccess };

    explicit SimulatedPorts(VirtualScheduler& scheduler);
    ~SimulatedPorts() override;
    SimulatedPorts(const SimulatedPorts&) = delete;
    SimulatedPorts& operator=(const SimulatedPorts&) = delete;

    // --- Building the desk ---
    // Present, with a device path ("/dev/ttySIM<port>" unless given).
    void addPort(int port, const QString& devicePath = QString());
    // Absent: not there at all (SIO_BADPORT). Busy: held by another program (SIO_OPENFAIL).
    // NoAccess: no permission (SIO_ACCESS). A state change does not touch an open port.
    void setState(int port, State state);
    State state(int port) const;
    // Puts a module on the line of a port (which becomes present if it was absent), instead of
    // those on it. Either may be destroyed first: a destroyed model leaves the line. A model sits
    // on one port at a time; attaching it again moves it.
    void attach(int port, ModuleModel& model);
    // Puts one more module on the line, beside those already on it (an RS-485 bus).
    void join(int port, ModuleModel& model);
    // Takes every module off the line.
    void detach(int port);
    std::size_t modulesOn(int port) const;
    // The adapter is pulled out: an open port reports SIO_PORTLOST on its next sio_read or
    // sio_write and is closed; the port is absent until plugged in again.
    void unplug(int port);
    void plugIn(int port);
    // The adapter between the port and its line (ideal until set): its latency timer, its echo,
    // whether it needs RTS up to drive the line (AdapterModel).
    void setAdapter(int port, const AdapterModel& adapter);
    const AdapterModel& adapter(int port) const;
    // The line garbles everything in both directions (wrong converter, loose wire).
    void setLineFault(int port, bool on);
    // Bytes on the line towards the PC, starting afterMs from now, at the port's line speed
    // (they arrive as given whatever the settings, and are lost at a close like the rest).
    void injectNoise(int port, const Bytes& bytes, std::uint64_t afterMs = 0);
    // A noisy line: `bytes` arrive every `periodMs` from now on while the port is open (0 or no
    // bytes: quiet again).
    void setNoise(int port, std::uint64_t periodMs, const Bytes& bytes);
    // What a port at `rxLine` receives of `sent`, sent at `txLine` (the line's garbling; the
    // bytes themselves when the settings agree).
    static Bytes Garbled(const Bytes& sent, const LineSettings& txLine, int rxBitsPerByte,
                         long rxBaud);
    // Switches the attached module off and on now.
    void powerCycle(int port);
    // Whether an open port reports arriving bytes (sio_notify), as QSerialPort does in an event
    // loop; off by default, when the owner polls.
    void setNotifying(bool on) { notifying_ = on; }

    // --- Looking at it ---
    bool isOpen(int port) const;
    // Every frame written to the port, one entry per sio_write, oldest first.
    const std::vector<Bytes>& written(int port) const;
    // Frames the attached module heard (after frame delimiting), oldest first.
    const std::vector<Bytes>& delivered(int port) const;
    // Every value given to sio_SetWriteTimeouts, oldest first, and the one in force.
    const std::vector<unsigned long>& writeTimeoutHistory(int port) const;
    unsigned long writeTimeout(int port) const;
    // The port's line settings from the last sio_ioctl (9600 8N1 until then), as the module
    // would see them; nullopt for mark or space parity, which the module has no setting for.
    std::optional<LineSettings> portLine(int port) const;
    int baudCode(int port) const;
    int lineMode(int port) const;
    int flowControl(int port) const;
    int dtr(int port) const;
    int rts(int port) const;
    int openCount(int port) const;
    // Received bytes not yet read: those that have arrived, and all that are still on the way.
    std::size_t bytesArrived(int port) const;
    std::size_t bytesInFlight(int port) const;
    // Virtual instant (in microseconds) at which the last byte on the way will have arrived;
    // 0 when nothing is on the way.
    std::uint64_t lastArrivalUs(int port) const;

    // --- PComm ---
    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_read(int port, char* buf, int len) override;
    int sio_write(int port, const char* buf, int len) override;
    int sio_GetWriteTimeouts(int port, unsigned long* ms) override;
    int sio_SetWriteTimeouts(int port, unsigned long ms) override;
    QString sio_lastError(int port) const override;
    QString sio_devicePath(int port) const override;
    bool sio_notify(int port, const std::function<void()>& onReadable) override;
    // Advances virtual time a millisecond at a time until a byte is readable, the port is
    // lost or maxMs have passed.
    int sio_wait(int port, long maxMs) override;
    // How many sio_wait calls were made, and how many sio_read calls, over all ports.
    std::uint64_t waits() const { return waits_; }
    std::uint64_t reads() const { return reads_; }

  private:
    struct RxByte {
        std::uint64_t atUs;  // when it is in at the adapter, off the line
        std::uint8_t value;
        bool fromModule = false;      // received of a transmission on the line, not injected
        std::uint64_t tx = 0;         // which transmission, for a collision that spoils it later
        std::uint64_t deliverUs = 0;  // when the adapter hands it over (sortRx)
    };
    // One transmission of a module on the line.
    struct LineTx {
        std::uint64_t serial = 0;
        const ModuleModel* from = nullptr;  // null for bytes of two that collided
        std::uint64_t startUs = 0;
        Bytes bytes;
        std::uint64_t gapUs = 0;
        LineSettings line;
        // When byte i starts and ends on the line.
        std::uint64_t byteStartUs(std::size_t i) const;
        std::uint64_t byteEndUs(std::size_t i) const;
        std::uint64_t endUs() const { return byteEndUs(bytes.size() - 1); }
    };
    // A module on a line, with its transmitter.
    struct Station {
        ModuleModel* model = nullptr;
        std::uint64_t txFreeUs = 0;
        VirtualScheduler::Id autoSendId = 0;
        bool autoSendHeld = false;  // due while a request was being heard: goes after its answer
        bool pendingHeard = false;  // the line agreed with the module for all the request so far
    };
    struct Port {
        int number = 0;
        State state = State::Absent;
        QString path;
        bool open = false;
        bool lost = false;  // unplugged while open, not yet reported
        bool lineFault = false;
        AdapterModel adapter;
        int baudCode = 12;
        int mode = 3;  // 8N1
        int flow = 0;
        int dtr = 0;
        int rts = 0;
        int opens = 0;
        std::uint64_t openedUs = 0;
        unsigned long writeTimeout = 0;
        std::vector<unsigned long> timeoutHistory;
        QString lastError;
        std::vector<Bytes> written;
        std::vector<Bytes> delivered;
        std::vector<RxByte> rx;  // by arrival time
        // The PC's transmitter and the request being put together for the module.
        std::uint64_t hostTxFreeUs = 0;
        Bytes pendingFrame;
        std::uint64_t pendingEndUs = 0;
        VirtualScheduler::Id deliveryId = 0;
        // The modules on the line, and what they have put on it that may not be over.
        std::vector<Station> stations;
        std::vector<LineTx> onLine;
        std::uint64_t noisePeriodMs = 0;
        Bytes noise;
        VirtualScheduler::Id noiseId = 0;
        // Told of arriving bytes from the scheduler; a new generation forgets older reports.
        std::function<void()> notify;
        std::uint64_t notifyGeneration = 0;
    };

    static bool validPort(int port) { return port >= 1 && port <= 100; }
    Port* find(int port);
    const Port* find(int port) const;
    Port& at(int port);
    int hostBitsPerByte(const Port& p) const;
    long hostBaud(const Port& p) const;
    static std::optional<LineSettings> lineOf(const Port& p);
    static bool lineAgrees(const Port& p, const LineSettings& line);
    int lose(Port& p);
    // The port if it is open and still there; otherwise null, with what the routine answers.
    Port* usable(int port, int& refused);
    const Port& known(int port) const;
    // Flow control, DTR, RTS: a mode noted on an open port.
    int setMode(int port, int Port::*field, int mode);
    void deliver(int port);
    Station* station(int port, const ModuleModel* model);
    void leave(int port, const ModuleModel* model);
    void transmit(int port, const ModuleModel* from, const std::vector<Transmission>& txs);
    // Puts a transmission on the line; one that overlaps another becomes their collision.
    void putOnLine(Port& p, LineTx t);
    static LineTx Collide(const LineTx& a, const LineTx& b);
    void queueRx(Port& p, const Bytes& bytes, std::uint64_t startUs, std::uint64_t gapUs,
                 int bitsPerByte, long baud);
    // The port receives the transmission from its byte `first` on, intact or garbled.
    void receive(Port& p, const LineTx& tx, std::size_t first);
    void sortRx(Port& p);
    void armAutoSend(int port, const ModuleModel* model);
    void armNoise(int port);
    void dropUnread(Port& p);
    void notifyAt(Port& p, std::uint64_t atUs);

    VirtualScheduler& s_;
    std::map<int, Port> ports_;
    bool notifying_ = false;
    std::uint64_t nextTx_ = 0;
    std::uint64_t waits_ = 0;
    std::uint64_t reads_ = 0;
};

}  // namespace tqm::testing
