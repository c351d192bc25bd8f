// How long a full detection scan takes, in virtual time: the main window's logic and its
// detection over simulated ports, the hidden detection button pressed, the clock advanced
// until "检测完成!". Beside each figure stands the sum of the waits the engine is meant to spend,
// added up here from its rules rather than taken from its run:
//   300 ms to the first try;
//   a port that does not open: one try, 10 ms to the next port;
//   a rate the serial object refuses (56000): 10 ms to the next rate;
//   any other try: the probe wait (ProbeWaitMs) and 10 ms to the next try;
//   the try that is answered: until the poll that reads the answer, 150 ms to the end of the
//   burst, 300 ms for the answer to settle, then the end of the scan.
//
//   bench_scan
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bench/bench_util.h"
#include "config/frm_main_logic.h"
#include "config/platform.h"
#include "detect/cautocomm.h"
#include "detect/detection_panel.h"
#include "detect/main_window_logic.h"
#include "detect/probe_wait.h"
#include "rtu/frame_helpers.h"
#include "serial/baud_table.h"
#include "serial/ccomm.h"
#include "sim/model/module_model.h"
#include "support/fakes.h"
#include "support/simulated_ports.h"
#include "support/virtual_time.h"

namespace {

using tqm::testing::VirtualScheduler;

constexpr int kPorts = 16;
constexpr int kEndOfBurstMs = 150;  // three polls after the one that reads the last byte
constexpr double kBitsPerByte = 10.0;

struct Desk {
    bool portsPresent = true;
    std::optional<int> modulePort;
    std::int32_t moduleBaud = 0;
};

struct Outcome {
    std::uint64_t measuredMs = 0;
    bool ended = false;
    QString port;
    QString baud;
};

Outcome RunScan(const Desk& desk) {
    VirtualScheduler sched;
    tqm::testing::VirtualClock clock{sched};
    tqm::testing::VirtualPump pump{sched};
    tqm::testing::RecordingDialogs dialogs;
    tqm::testing::MemorySettings settings;
    tqm::testing::VirtualTimer timerPCComm{sched};
    tqm::testing::VirtualTimer timer1{sched};
    tqm::testing::SimulatedPorts ports{sched};
    tqm::Platform platform{ports, clock, pump, dialogs, settings, timerPCComm, timer1, nullptr};

    tqm::ModuleConfig config;
    if (desk.modulePort)
        config.line.baud = desk.moduleBaud;
    tqm::ModuleModel module(config, 0);
    if (desk.portsPresent) {
        for (int p = 1; p <= kPorts; ++p)
            ports.addPort(p);
    }
    if (desk.modulePort)
        ports.attach(*desk.modulePort, module);

    tqm::MainWindowLogic main(platform);
    tqm::frmMainLogic& w = main.window();
    w.Load();
    const auto monitorDone = [&w] {
        return w.form()
            .text(QStringLiteral("txtMonitor"))
            .endsWith(QStringLiteral("检测完成!\r\n"));
    };
    const std::uint64_t t0 = sched.now();
    w.Click(QStringLiteral("Command1"));
    Outcome o;
    o.ended = sched.advanceUntil(monitorDone, 30 * 60 * 1000);
    o.measuredMs = sched.now() - t0;
    o.port = w.form().text(QStringLiteral("ComboPort"));
    o.baud = w.form().text(QStringLiteral("Combt"));
    return o;
}

double LineMs(int bytes, std::int32_t baud) {
    return bytes * kBitsPerByte * 1000.0 / baud;
}

// The engine's waits, added up from its rules.
std::uint64_t MeantMs(const Desk& desk, const tqm::Bytes& probe,
                      const std::vector<std::int32_t>& baudList) {
    const tqm::ModuleConfig model;
    std::uint64_t t = tqm::cAutoComm::kFirstTickMs;
    for (int port = 1; port <= kPorts; ++port) {
        if (!desk.portsPresent) {
            t += tqm::cAutoComm::kNextTryMs;
            continue;
        }
        for (const std::int32_t rate : baudList) {
            if (tqm::GetBaudCode(rate) < 0) {
                t += tqm::cAutoComm::kNextTryMs;
                continue;
            }
            if (desk.modulePort && port == *desk.modulePort && rate == desk.moduleBaud) {
                // Probe on the line, the module's end-of-frame silence (3.5 characters, at
                // least 1.75 ms) and turnaround, the answer on the line; read at the next poll
                // (the poll timer restarts when the try opens the port).
                const double frameGap = std::max(3.5 * kBitsPerByte * 1000.0 / rate, 1.75);
                const double answerAt = LineMs(int(probe.size()), rate) + frameGap +
                                        model.turnaroundMs +
                                        LineMs(tqm::ExpectedAnswerBytes(probe), rate);
                const double readAt =
                    std::ceil(answerAt / tqm::cComm::kPollMs) * tqm::cComm::kPollMs;
                return t + static_cast<std::uint64_t>(readAt) + kEndOfBurstMs +
                       tqm::cAutoComm::kAnswerSettleMs;
            }
            t += static_cast<std::uint64_t>(
                     tqm::ProbeWaitMs(probe, rate, 100, tqm::cComm::kPollMs)) +
                 tqm::cAutoComm::kNextTryMs;
        }
    }
    return t;
}

// The same scan with the historical waits of 4.5 probe times, where a refused rate (56000)
// ended its port: for comparison only.
std::uint64_t HistoricalMs(const Desk& desk, const tqm::Bytes& probe,
                           const std::vector<std::int32_t>& baudList) {
    std::uint64_t t = tqm::cAutoComm::kFirstTickMs;
    for (int port = 1; port <= kPorts; ++port) {
        if (!desk.portsPresent) {
            t += tqm::cAutoComm::kNextTryMs;
            continue;
        }
        for (const std::int32_t rate : baudList) {
            if (tqm::GetBaudCode(rate) < 0) {
                t += tqm::cAutoComm::kNextTryMs;
                break;
            }
            t += static_cast<std::uint64_t>(
                     tqm::LegacyProbeWaitMs(static_cast<int>(probe.size()), rate)) +
                 tqm::cAutoComm::kNextTryMs;
        }
    }
    return t;
}

std::string Seconds(std::uint64_t ms) {
    return tqm::bench::Fixed(static_cast<double>(ms) / 1000.0, 3) + " s";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tqm::InitPCommTables();
    const tqm::Bytes probe = tqm::MakeFrame(tqm::DetectionPanel::kProbeCommand).value();
    const std::vector<std::int32_t> baudList = [] {
        tqm::testing::VirtualScheduler sched;
        tqm::testing::VirtualPump pump{sched};
        return tqm::cAutoComm(pump).BaudList();
    }();

    struct Case {
        std::string what;
        Desk desk;
    };
    const Case cases[] = {
        {"scan, nothing attached (COM1-16 present, no module)", {true, std::nullopt, 0}},
        {"scan, no serial port at all", {false, std::nullopt, 0}},
        {"scan, module at 115200 baud on COM16 (COM1-15 empty)", {true, 16, 115200}},
    };
    int status = 0;
    for (const Case& c : cases) {
        const Outcome o = RunScan(c.desk);
        const std::uint64_t meant = MeantMs(c.desk, probe, baudList);
        const bool found =
            !c.desk.modulePort || (o.port == QStringLiteral("COM%1").arg(*c.desk.modulePort) &&
                                   o.baud == QString::number(c.desk.moduleBaud));
        if (!o.ended || !found) {
            std::fprintf(stderr, "%s: %s (port \"%s\", rate \"%s\")\n", c.what.c_str(),
                         o.ended ? "the module was not found" : "the scan did not end",
                         o.port.toUtf8().constData(), o.baud.toUtf8().constData());
            status = 1;
        }
        const std::int64_t diff =
            static_cast<std::int64_t>(o.measuredMs) - static_cast<std::int64_t>(meant);
        tqm::bench::PrintRow("5", c.what, Seconds(o.measuredMs) + " (virtual)",
                             "meant " + Seconds(meant), "= meant",
                             o.ended && found && diff == 0 ? "ok" : "OVER");
        if (!c.desk.modulePort)
            std::printf(
                "NOTE|5|%s: with the historical waits (4.5 probe times, a refused rate "
                "ends its port) it would take %s\n",
                c.what.c_str(), Seconds(HistoricalMs(c.desk, probe, baudList)).c_str());
    }
    return status;
}
