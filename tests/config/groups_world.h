#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "config/frm_main_logic.h"
#include "config/platform.h"
#include "config/request_cycle.h"
#include "rtu/bytes.h"
#include "serial/pcomm.h"
#include "support/fakes.h"
#include "support/reference_crc.h"
#include "support/virtual_seams.h"
#include "support/virtual_time.h"

namespace tqm::testing {

// The frame followed by its CRC, low byte first, from the tests' reference routine.
inline Bytes WithCrc(Bytes frame) {
    const std::uint16_t crc = ReferenceCrc(frame, frame.size());
    frame.push_back(std::uint8_t(crc & 0xFF));
    frame.push_back(std::uint8_t(crc >> 8));
    return frame;
}

inline QString Hex(const Bytes& bytes) {
    QStringList parts;
    for (std::uint8_t b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

// One serial port, COM1, in virtual time. Keeps every frame written; bytes handed to arrive()
// become readable one a millisecond from the instant given.
class GroupsFakePort : public PComm {
  public:
    explicit GroupsFakePort(VirtualScheduler& s) : s_(s) {}

    void arrive(const Bytes& bytes, std::uint64_t at) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            incoming_.push_back({at + i, bytes[i]});
    }

    std::vector<Bytes> written;
    // When set, what sio_write gives instead of the byte count (a time-out, a lost port, a
    // short count); the frame is still recorded but nobody answers it.
    std::optional<int> writeResult;
    // Called after each frame written, e.g. to let a module answer it.
    std::function<void(const Bytes& frame)> onWrite;

    int sio_open(int port) override {
        if (port != 1 || open_)
            return SIO_BADPORT;
        open_ = true;
        return SIO_OK;
    }
    int sio_close(int port) override {
        if (port == 1)
            open_ = false;
        return SIO_OK;
    }
    int sio_ioctl(int, int, int) override { return SIO_OK; }
    int sio_flowctrl(int, int) override { return SIO_OK; }
    int sio_DTR(int, int) override { return SIO_OK; }
    int sio_RTS(int, int) override { return SIO_OK; }
    long sio_getbaud(int) override { return 9600; }
    int sio_read(int port, char* buf, int len) override {
        if (port != 1 || !open_)
            return SIO_BADPORT;
        int n = 0;
        while (n < len && next_ < incoming_.size() && incoming_[next_].first <= s_.now())
            buf[n++] = static_cast<char>(incoming_[next_++].second);
        return n;
    }
    int sio_write(int port, const char* buf, int len) override {
        if (port != 1 || !open_)
            return SIO_BADPORT;
        const auto* p = reinterpret_cast<const std::uint8_t*>(buf);
        written.emplace_back(p, p + len);
        if (writeResult)
            return *writeResult;
        if (onWrite)
            onWrite(written.back());
        return len;
    }
    int sio_GetWriteTimeouts(int, unsigned long* ms) override {
        *ms = 100;
        return SIO_OK;
    }
    int sio_SetWriteTimeouts(int, unsigned long) override { return SIO_OK; }
    QString sio_lastError(int) const override { return QString(); }
    QString sio_devicePath(int port) const override {
        return port == 1 ? QStringLiteral("/dev/pts/groups-test") : QString();
    }

  private:
    VirtualScheduler& s_;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> incoming_;
    std::size_t next_ = 0;
    bool open_ = false;
};

// The main window's logic with its port open on the fake port, in virtual time.
struct GroupsWorld : VirtualSeams {
    GroupsFakePort port{sched};
    Platform platform = on(port);
    std::unique_ptr<frmMainLogic> window;

    // Loads the window and, unless told otherwise, opens COM1 at 9600 baud.
    frmMainLogic& start(bool openPort = true) {
        window = std::make_unique<frmMainLogic>(platform);
        window->Load();
        if (openPort) {
            form().setListIndex(QStringLiteral("ComboPort"), 0);
            form().setListIndex(QStringLiteral("Combt"), 5);
            window->Click(QStringLiteral("cmdOpenPort"));
        }
        dialogs.shown.clear();
        return *window;
    }

    FormState& form() { return window->form(); }
    QString monitor() const { return window->form().text(QStringLiteral("txtMonitor")); }

    // Clicks a button; the frame it wrote, or nothing.
    Bytes press(const char* button) {
        const std::size_t before = port.written.size();
        window->Click(QString::fromLatin1(button));
        return port.written.size() > before ? port.written.back() : Bytes{};
    }

    // The module answers: the bytes arrive now, and the window has handled them one second
    // later (poll, end of burst, reply timer).
    void reply(const Bytes& bytes) {
        port.arrive(bytes, sched.now());
        sched.advance(1000);
    }

    static QString ReceivedLine(const Bytes& frame) {
        return QStringLiteral("接收: \r\n") + Hex(frame) + QStringLiteral("\r\n");
    }
};

}  // namespace tqm::testing
