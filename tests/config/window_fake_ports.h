#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "rtu/bytes.h"
#include "serial/baud_table.h"
#include "serial/pcomm.h"
#include "support/virtual_time.h"

namespace tqm::testing {

// Serial ports for the window's tests, in virtual time: which numbers exist, which refuse to
// open and why, bytes that become readable at chosen instants, and a port that can be pulled
// out while open. Every frame written is kept per port.
class WindowFakePorts : public PComm {
  public:
    struct Port {
        bool present = true;
        int openResult = SIO_OK;  // what sio_open answers while present
        QString reason;           // the system's words for a refused open
        bool open = false;
        bool lost = false;  // pulled out while open: the next read reports it
        int baudCode = -1;
        int mode = -1;
        std::vector<Bytes> written;
        std::vector<std::pair<std::uint64_t, std::uint8_t>> incoming;  // (readable at, byte)
        std::size_t nextIn = 0;
    };

    explicit WindowFakePorts(VirtualScheduler& s) : s_(s) {}

    Port& add(int number, int openResult = SIO_OK, const QString& reason = QString()) {
        Port& p = ports_[number];
        p.present = true;
        p.openResult = openResult;
        p.reason = reason;
        return p;
    }
    Port& port(int number) { return ports_[number]; }
    bool has(int number) const { return ports_.count(number) && ports_.at(number).present; }

    // The adapter is pulled out: an open port reports the loss at its next read, and the
    // number is gone until plugIn.
    void unplug(int number) {
        Port& p = ports_[number];
        p.present = false;
        if (p.open)
            p.lost = true;
    }
    void plugIn(int number) { ports_[number].present = true; }

    // Bytes readable from `at` on, one every gapMs.
    void arrive(int number, const Bytes& bytes, std::uint64_t at, std::uint64_t gapMs = 1) {
        Port& p = ports_[number];
        for (std::size_t i = 0; i < bytes.size(); ++i)
            p.incoming.push_back({at + i * gapMs, bytes[i]});
    }

    // Called after each frame written to an open port, e.g. to make a module answer.
    std::function<void(int port, const Bytes& frame)> onWrite;

    int opens = 0;  // sio_open calls, to tell a scan of the ports from an open

    int sio_open(int number) override {
        ++opens;
        auto it = ports_.find(number);
        if (it == ports_.end() || !it->second.present)
            return SIO_BADPORT;
        Port& p = it->second;
        if (p.open)
            return SIO_OPENFAIL;
        if (p.openResult != SIO_OK)
            return p.openResult;
        p.open = true;
        p.lost = false;
        return SIO_OK;
    }
    int sio_close(int number) override {
        auto it = ports_.find(number);
        if (it == ports_.end())
            return SIO_BADPORT;
        it->second.open = false;
        it->second.lost = false;
        return SIO_OK;
    }
    int sio_ioctl(int number, int baud, int mode) override {
        Port& p = ports_[number];
        p.baudCode = baud;
        p.mode = mode;
        return SIO_OK;
    }
    int sio_flowctrl(int, int) override { return SIO_OK; }
    int sio_DTR(int, int) override { return SIO_OK; }
    int sio_RTS(int, int) override { return SIO_OK; }
    long sio_getbaud(int number) override {
        auto it = ports_.find(number);
        return it == ports_.end() ? 0 : BaudRateOfCode(it->second.baudCode);
    }
    int sio_read(int number, char* buf, int len) override {
        auto it = ports_.find(number);
        if (it == ports_.end())
            return SIO_BADPORT;
        Port& p = it->second;
        if (p.lost) {
            p.lost = false;
            p.open = false;
            return SIO_PORTLOST;
        }
        if (!p.open)
            return SIO_BADPORT;
        int n = 0;
        while (n < len && p.nextIn < p.incoming.size() && p.incoming[p.nextIn].first <= s_.now())
            buf[n++] = static_cast<char>(p.incoming[p.nextIn++].second);
        return n;
    }
    int sio_write(int number, const char* buf, int len) override {
        Port& p = ports_[number];
        if (!p.open)
            return SIO_BADPORT;
        Bytes frame(reinterpret_cast<const std::uint8_t*>(buf),
                    reinterpret_cast<const std::uint8_t*>(buf) + len);
        p.written.push_back(frame);
        if (onWrite)
            onWrite(number, frame);
        return len;
    }
    int sio_GetWriteTimeouts(int, unsigned long* ms) override {
        *ms = timeout_;
        return SIO_OK;
    }
    int sio_SetWriteTimeouts(int, unsigned long ms) override {
        timeout_ = ms;
        return SIO_OK;
    }
    QString sio_lastError(int number) const override {
        auto it = ports_.find(number);
        return it == ports_.end() ? QString() : it->second.reason;
    }
    QString sio_devicePath(int number) const override {
        return has(number) ? QStringLiteral("/dev/pts/fake%1").arg(number) : QString();
    }

  private:
    VirtualScheduler& s_;
    std::map<int, Port> ports_;
    unsigned long timeout_ = 100;
};

}  // namespace tqm::testing
