#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "rtu/bytes.h"
#include "rtu/frame_helpers.h"
#include "serial/pcomm.h"
#include "support/virtual_time.h"

namespace tqm::testing {

// A back-end whose every answer the test chooses: which ports exist or are busy, which routine
// fails, the rate it reports, and bytes that become readable at chosen virtual instants. It
// writes down each call in order ("ioctl 3 12 3"); reads are written down only when asked,
// since the poll reads every 50 ms.
class ScriptedPComm : public PComm {
  public:
    explicit ScriptedPComm(VirtualScheduler& s) : s_(s) {}

    // Set-up of the script.
    std::set<int> present{1};
    std::set<int> busy;
    std::map<QString, int> fail;  // routine name ("ioctl", "flowctrl", "DTR", "RTS") -> result
    long baud = 9600;
    unsigned long writeTimeout = 500;
    bool recordReads = false;
    // When set, every sio_read answers this (open port or not) instead of delivering bytes.
    int readOverride = 0;
    // When set, what every sio_write gives instead of the byte count.
    int writeOverride = 0;

    // Bytes that become readable at virtual instant `at`.
    void arriveAt(std::uint64_t at, const Bytes& bytes) {
        for (auto b : bytes)
            incoming_.push_back({at, b});
        std::stable_sort(incoming_.begin(), incoming_.end(),
                         [](const In& a, const In& b) { return a.at < b.at; });
    }
    std::size_t unreadBytes() const { return incoming_.size(); }

    QStringList calls;
    std::set<int> open;

    int sio_open(int port) override {
        calls << QStringLiteral("open %1").arg(port);
        if (!present.count(port))
            return SIO_BADPORT;
        if (busy.count(port) || open.count(port))
            return SIO_OPENFAIL;
        open.insert(port);
        return SIO_OK;
    }
    int sio_close(int port) override {
        calls << QStringLiteral("close %1").arg(port);
        return open.erase(port) ? SIO_OK : SIO_BADPORT;
    }
    int sio_ioctl(int port, int baudCode, int mode) override {
        calls << QStringLiteral("ioctl %1 %2 %3").arg(port).arg(baudCode).arg(mode);
        return result("ioctl");
    }
    int sio_flowctrl(int port, int mode) override {
        calls << QStringLiteral("flowctrl %1 %2").arg(port).arg(mode);
        return result("flowctrl");
    }
    int sio_DTR(int port, int mode) override {
        calls << QStringLiteral("DTR %1 %2").arg(port).arg(mode);
        return result("DTR");
    }
    int sio_RTS(int port, int mode) override {
        calls << QStringLiteral("RTS %1 %2").arg(port).arg(mode);
        return result("RTS");
    }
    long sio_getbaud(int port) override {
        calls << QStringLiteral("getbaud %1").arg(port);
        return baud;
    }
    int sio_read(int port, char* buf, int len) override {
        if (recordReads)
            calls << QStringLiteral("read %1").arg(port);
        if (readOverride != 0)
            return readOverride;
        if (!open.count(port))
            return SIO_BADPORT;
        int n = 0;
        while (n < len && !incoming_.empty() && incoming_.front().at <= s_.now()) {
            buf[n++] = static_cast<char>(incoming_.front().byte);
            incoming_.pop_front();
        }
        return n;
    }
    int sio_write(int port, const char* buf, int len) override {
        Bytes b(reinterpret_cast<const std::uint8_t*>(buf),
                reinterpret_cast<const std::uint8_t*>(buf) + len);
        calls << QStringLiteral("write %1 %2").arg(port).arg(GetHEXString(b));
        return writeOverride != 0 ? writeOverride : len;
    }
    int sio_GetWriteTimeouts(int port, unsigned long* ms) override {
        calls << QStringLiteral("getwto %1").arg(port);
        *ms = writeTimeout;
        return SIO_OK;
    }
    int sio_SetWriteTimeouts(int port, unsigned long ms) override {
        calls << QStringLiteral("setwto %1 %2").arg(port).arg(ms);
        writeTimeout = ms;
        return SIO_OK;
    }
    QString sio_lastError(int port) const override {
        return QStringLiteral("scripted failure of port %1").arg(port);
    }
    QString sio_devicePath(int port) const override {
        return present.count(port) ? QStringLiteral("/dev/scripted%1").arg(port) : QString();
    }

  private:
    int result(const char* routine) const {
        auto it = fail.find(QString::fromLatin1(routine));
        return it == fail.end() ? SIO_OK : it->second;
    }
    struct In {
        std::uint64_t at;
        std::uint8_t byte;
    };
    VirtualScheduler& s_;
    std::deque<In> incoming_;
};

}  // namespace tqm::testing
