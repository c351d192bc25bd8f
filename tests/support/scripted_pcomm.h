#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "rtu/bytes.h"
#include "rtu/frame_helpers.h"
#include "serial/pcomm.h"
#include "support/virtual_time.h"

namespace tqm::testing {

// A back-end whose every answer the test chooses: which ports exist or are busy, which routine
// fails, the rate it reports, and bytes that become readable at chosen virtual instants. It
// writes down each call in order ("ioctl 3 12 3"); reads are written down only when asked,
// since the poll reads every 50 ms. Frames an open port took are kept whole as well, for tests
// that look at what went out rather than at the order of the calls.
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
    // When set, what every sio_write to an open port gives instead of the byte count (a
    // time-out, a lost port, a short count, also 0); the frame is still kept in `written`, but
    // onWrite does not hear it, so nobody answers it.
    std::optional<int> writeResult;
    // Device paths of present ports; "/dev/scripted<port>" for a port not named here.
    std::map<int, QString> devicePaths;
    // Called with each frame an open port took, e.g. to let a module answer it.
    std::function<void(const Bytes& frame)> onWrite;

    // Bytes that become readable at virtual instant `at`.
    void arriveAt(std::uint64_t at, const Bytes& bytes) {
        for (auto b : bytes)
            incoming_.push_back({at, b});
        sortIncoming();
    }
    // Bytes that become readable one a millisecond, the first at virtual instant `at`: a
    // module's answer as the poll finds it, a byte or two at a time.
    void arriveFrom(std::uint64_t at, const Bytes& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            incoming_.push_back({at + i, bytes[i]});
        sortIncoming();
    }
    std::size_t unreadBytes() const { return incoming_.size(); }

    QStringList calls;
    std::set<int> open;
    // Every frame an open port took, one entry per sio_write, oldest first. A port that is not
    // open refuses the write (SIO_BADPORT) as a driver does; the call is still written down.
    std::vector<Bytes> written;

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
        if (!open.count(port))
            return SIO_BADPORT;
        written.push_back(b);
        if (writeResult)
            return *writeResult;
        if (onWrite)
            onWrite(written.back());
        return len;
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
        if (!present.count(port))
            return QString();
        const auto named = devicePaths.find(port);
        return named != devicePaths.end() ? named->second
                                          : QStringLiteral("/dev/scripted%1").arg(port);
    }

  private:
    void sortIncoming() {
        std::stable_sort(incoming_.begin(), incoming_.end(),
                         [](const In& a, const In& b) { return a.at < b.at; });
    }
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
