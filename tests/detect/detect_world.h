#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "detect/cautocomm.h"
#include "detect/detection_panel.h"
#include "mainwindow/main_window_logic.h"
#include "rtu/frame_helpers.h"
#include "serial/baud_table.h"
#include "serial/ccomm.h"
#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/simulated_ports.h"
#include "support/virtual_seams.h"
#include "support/virtual_time.h"
#include "window/control_spec.h"
#include "window/form_state.h"
#include "window/monitor_log.h"
#include "window/platform.h"
#include "window/port_panel.h"
#include "window/request_cycle.h"

namespace tqm::testing {

// Simulated ports that report arrivals, as the window's QSerialPort does, where a port can also
// answer the probe at a rate the module model has no setting for (300 and 600 baud): the answer
// goes on the line as the module's would, after the probe and a turnaround.
class DeskPorts : public SimulatedPorts {
  public:
    explicit DeskPorts(VirtualScheduler& s) : SimulatedPorts(s), sched_(s) { setNotifying(true); }
    // `times` answers at most (every write at that rate when negative).
    void answerAt(int port, std::int32_t baud, Bytes answer, std::uint64_t turnaroundMs = 5,
                  int times = -1) {
        standInPort_ = port;
        standInBaud_ = baud;
        standInAnswer_ = std::move(answer);
        standInTurnaroundMs_ = turnaroundMs;
        standInTimes_ = times;
        addPort(port);
    }
    // As on a pseudo-terminal: the answer to a probe written at `baud` comes afterMs after the
    // probe has left, whatever the port's settings then are, if the port is open at that
    // instant (a closed one loses it, as the simulator flushes when its client closes).
    void lateAnswerAt(int port, std::int32_t baud, Bytes answer, std::uint64_t afterMs) {
        lateAt_ = {port, baud, std::move(answer), afterMs};
        addPort(port);
    }
    // The driver holds these bytes whenever the port is opened, as one that does not flush
    // at open holds what came while nobody read: the first read after the open returns them.
    void staleAtOpen(int port, Bytes bytes) {
        stalePort_ = port;
        staleBytes_ = std::move(bytes);
        addPort(port);
    }
    int sio_open(int port) override {
        const int r = SimulatedPorts::sio_open(port);
        if (r == SIO_OK && port == stalePort_)
            staleDue_ = true;
        return r;
    }
    int sio_read(int port, char* buf, int len) override {
        if (port == stalePort_ && staleDue_ && isOpen(port) && len > 0) {
            staleDue_ = false;
            const int n = std::min(len, static_cast<int>(staleBytes_.size()));
            std::copy(staleBytes_.begin(), staleBytes_.begin() + n, buf);
            return n;
        }
        return SimulatedPorts::sio_read(port, buf, len);
    }
    int sio_write(int port, const char* buf, int len) override {
        const int r = SimulatedPorts::sio_write(port, buf, len);
        if (r == len && len > 0 && port == standInPort_ &&
            baudCode(port) == GetBaudCode(standInBaud_) && standInTimes_ != 0) {
            if (standInTimes_ > 0)
                --standInTimes_;
            injectNoise(port, standInAnswer_, ProbeMs(len, standInBaud_) + standInTurnaroundMs_);
        }
        if (r == len && len > 0 && port == lateAt_.port &&
            baudCode(port) == GetBaudCode(lateAt_.baud)) {
            sched_.scheduleIn(ProbeMs(len, lateAt_.baud) + lateAt_.afterMs, [this, port] {
                if (isOpen(port))
                    injectNoise(port, lateAt_.answer, 0);
            });
        }
        return r;
    }

  private:
    // Milliseconds `len` bytes take on the line at `baud`, rounded up.
    static std::uint64_t ProbeMs(int len, std::int32_t baud) {
        return (static_cast<std::uint64_t>(len) * 10 * 1000 + baud - 1) / baud;
    }
    struct Late {
        int port = 0;
        std::int32_t baud = 0;
        Bytes answer;
        std::uint64_t afterMs = 0;
    };
    VirtualScheduler& sched_;
    int standInPort_ = 0;
    std::int32_t standInBaud_ = 0;
    Bytes standInAnswer_;
    std::uint64_t standInTurnaroundMs_ = 0;
    int standInTimes_ = -1;
    Late lateAt_;
    int stalePort_ = 0;
    Bytes staleBytes_;
    bool staleDue_ = false;
};

// Another master on the line of `port`, reading one register of station 5 every 110 to 300 ms
// (a fixed pseudo-random sequence) for as long as it exists. Its requests reach the port
// whatever rate the port has; at the slow rates, where each takes longer than the gap to the
// next, the line is never quiet.
class OtherMaster {
  public:
    OtherMaster(VirtualScheduler& s, SimulatedPorts& ports, int port)
        : sched_(s), ports_(ports), port_(port) {
        Poll();
    }
    ~OtherMaster() { *alive_ = false; }
    OtherMaster(const OtherMaster&) = delete;
    OtherMaster& operator=(const OtherMaster&) = delete;

  private:
    void Poll() {
        ports_.injectNoise(port_, poll_);
        const std::shared_ptr<bool> alive = alive_;
        sched_.scheduleIn(std::uniform_int_distribution<std::uint64_t>(110, 300)(rng_),
                          [this, alive] {
                              if (*alive)
                                  Poll();
                          });
    }
    VirtualScheduler& sched_;
    SimulatedPorts& ports_;
    int port_;
    const Bytes poll_ = MakeFrame(QStringLiteral("05 03 00 00 00 01")).value();
    std::mt19937 rng_{23};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One report of the engine, as the owner sees it.
struct Report {
    enum Kind { Start, Recv, End, AllOk } kind;
    std::int32_t port = 0;
    std::int32_t baud = 0;
    bool ok = false;
    Bytes bytes;
    std::uint64_t at = 0;

    bool operator==(const Report& o) const {
        return kind == o.kind && port == o.port && baud == o.baud && ok == o.ok;
    }
};

inline Report StartOf(std::int32_t port, std::int32_t baud) {
    return {Report::Start, port, baud, false, {}, 0};
}
inline Report EndOf(std::int32_t port, std::int32_t baud, bool ok) {
    return {Report::End, port, baud, ok, {}, 0};
}
// A RecvData report carries the port and rate the engine gives at that moment.
inline Report RecvOf(std::int32_t port, std::int32_t baud) {
    return {Report::Recv, port, baud, false, {}, 0};
}
inline Report AllOkReport() {
    return {Report::AllOk, 0, 0, false, {}, 0};
}

inline void PrintTo(const Report& r, std::ostream* os) {
    static const char* names[] = {"Start", "Recv", "End", "AllOK"};
    *os << names[r.kind] << "(" << r.port << ", " << r.baud << (r.ok ? ", ok" : "") << ")";
}

// The engine on its own: the request cycle over a serial object on simulated ports, its own
// monitor on a form of the window's controls.
struct EngineWorld : VirtualSeams {
    DeskPorts ports{sched};
    cComm comm{ports, clock};
    FormState form{FrmMainControls()};
    MonitorLog monitor{form, settings};
    RequestCycle requests{timer1, clock, dialogs, monitor};
    std::unique_ptr<cAutoComm> engine = std::make_unique<cAutoComm>(requests);
    std::vector<Report> reports;
    // Every frame the exchange brought, with the instant it ended.
    std::vector<std::pair<Bytes, std::uint64_t>> frames;
    // What a RecvData handler answers.
    bool goOn = false;

    EngineWorld() {
        comm.InitObject(timerPCComm);
        requests.Attach(&comm);
        requests.exchange().FrameReceived.connect([this](const Bytes& f, LineExchange::FrameRole) {
            frames.emplace_back(f, sched.now());
        });
        cAutoComm& e = *engine;
        e.StartDetect.connect([this](std::int32_t p, std::int32_t b) {
            reports.push_back({Report::Start, p, b, false, {}, sched.now()});
        });
        e.RecvData.connect([this](Bytes& d, bool& c) {
            reports.push_back(
                {Report::Recv, engine->ComPort(), engine->Baudrate(), false, d, sched.now()});
            c = goOn;
        });
        e.EndDetect.connect([this](std::int32_t p, std::int32_t b, bool ok) {
            reports.push_back({Report::End, p, b, ok, {}, sched.now()});
        });
        e.AllOK.connect([this] {
            reports.push_back({Report::AllOk, 0, 0, false, {}, sched.now()});
        });
    }
    ~EngineWorld() {
        engine.reset();
        requests.Attach(nullptr);
    }

    void start() {
        requests.setScanning(true);
        engine->StartAutoDetect(DetectionPanel::ProbeRequest());
    }
    bool ended() const { return !reports.empty() && reports.back().kind == Report::AllOk; }
    // Runs the scan to its end (bounded: a full scan of 16 present ports takes under 1 min).
    bool runToEnd() {
        return sched.advanceUntil([this] { return ended(); }, 10 * 60 * 1000);
    }
    std::vector<Report> only(Report::Kind kind) const {
        std::vector<Report> r;
        for (const auto& x : reports)
            if (x.kind == kind)
                r.push_back(x);
        return r;
    }
};

// The main window with its detection over simulated ports, made on demand so a test can set
// up the desk and the settings first.
struct DetectWindowWorld : VirtualSeams {
    DeskPorts ports{sched};
    Platform platform = on(ports);
    std::unique_ptr<MainWindowLogic> main;

    frmMainLogic& load() {
        main = std::make_unique<MainWindowLogic>(platform);
        main->window().Load();
        return main->window();
    }
    frmMainLogic& window() { return main->window(); }
    DetectionPanel& detection() { return main->detection(); }
    FormState& form() { return main->window().form(); }
    QString monitor() const { return main->window().form().text(QStringLiteral("txtMonitor")); }

    // Presses the detection button and returns the monitor's lines written from then on once
    // the scan has ended (or maxMs have passed), with the scan's virtual duration.
    struct Scan {
        QStringList lines;
        std::uint64_t durationMs = 0;
        bool ended = false;
    };
    Scan scan(std::uint64_t maxMs = 10 * 60 * 1000) {
        const int before = monitor().size();
        const std::uint64_t t0 = sched.now();
        window().Click(QStringLiteral("Command1"));
        Scan s;
        s.ended = sched.advanceUntil([this] { return monitor().endsWith("检测完成!\r\n"); }, maxMs);
        s.durationMs = sched.now() - t0;
        s.lines = monitor().mid(before).split(QStringLiteral("\r\n"));
        if (!s.lines.isEmpty() && s.lines.back().isEmpty())
            s.lines.removeLast();
        return s;
    }
};

}  // namespace tqm::testing
