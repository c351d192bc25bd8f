// How long a full detection scan takes, in virtual time: the main window's logic and its
// detection over simulated ports, the detection button pressed, the clock advanced until
// "检测完成!". Beside each figure stands the sum of the waits the engine is meant to spend,
// added up here from its rules rather than taken from its run:
//   300 ms to the first try;
//   a port that does not open: one try, 10 ms to the next port;
//   a rate the serial object refuses (56000): 10 ms to the next rate;
//   any other try that hears nothing: its first deadline (FirstDeadlineMs) and 10 ms;
//   the try that is answered: until the read of the answer's last byte (a poll, or the read
//   at the first deadline), the first poll more than 100 ms later that ends the burst, 300 ms
//   for the answer to settle, then the end of the scan.
// Notes give the same scans with the waits of the previous release (at least 352 ms after every
// probe) and with the historical waits, what a present but silent port costs, and, measured by
// running scans, the longest module turnaround each rate still hears in its own try.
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
#include "support/simulated_world.h"
#include "support/virtual_time.h"

namespace {

constexpr int kPorts = 16;
constexpr int kEndOfBurstMs = 150;  // three polls after the one that reads the last byte
constexpr double kBitsPerByte = 10.0;

struct Desk {
    bool portsPresent = true;
    std::optional<int> modulePort;
    std::int32_t moduleBaud = 0;
    std::uint32_t turnaroundMs = 5;  // the module model's default
    bool onlyModulePort = false;     // the other ports absent
};

struct Outcome {
    std::uint64_t measuredMs = 0;
    bool ended = false;
    QString port;
    QString baud;
};

Outcome RunScan(const Desk& desk) {
    tqm::testing::SimulatedWorld world;

    tqm::ModuleConfig config;
    if (desk.modulePort)
        config.line.baud = desk.moduleBaud;
    config.turnaroundMs = desk.turnaroundMs;
    tqm::ModuleModel module(config, 0);
    if (desk.portsPresent && !desk.onlyModulePort) {
        for (int p = 1; p <= kPorts; ++p)
            world.ports.addPort(p);
    }
    if (desk.modulePort)
        world.ports.attach(*desk.modulePort, module);

    tqm::MainWindowLogic main(world.platform);
    tqm::frmMainLogic& w = main.window();
    w.Load();
    const auto monitorDone = [&w] {
        return w.form()
            .text(QStringLiteral("txtMonitor"))
            .endsWith(QStringLiteral("检测完成!\r\n"));
    };
    const std::uint64_t t0 = world.sched.now();
    w.Click(QStringLiteral("Command1"));
    Outcome o;
    o.ended = world.sched.advanceUntil(monitorDone, 30 * 60 * 1000);
    o.measuredMs = world.sched.now() - t0;
    o.port = w.form().text(QStringLiteral("ComboPort"));
    o.baud = w.form().text(QStringLiteral("Combt"));
    return o;
}

double LineMs(int bytes, std::int32_t baud) {
    return bytes * kBitsPerByte * 1000.0 / baud;
}

// The previous release's wait after a probe: probe and answer on the line, 100 ms turnaround,
// 100 ms gap, two polls and 50 ms margin, never shorter than the historical wait.
std::uint64_t PreviousWaitMs(const tqm::Bytes& probe, std::int32_t rate) {
    const double onLine =
        LineMs(int(probe.size()), rate) + LineMs(tqm::ExpectedAnswerBytes(probe), rate);
    const int heard = static_cast<int>(std::ceil(onLine)) + 100 + 100 + 2 * 50 + 50;
    return static_cast<std::uint64_t>(
        std::max(tqm::LegacyProbeWaitMs(static_cast<int>(probe.size()), rate), heard));
}

// The engine's waits, added up from its rules; with `previous`, a silent try costs the previous
// release's wait instead of the first deadline.
std::uint64_t MeantMs(const Desk& desk, const tqm::Bytes& probe,
                      const std::vector<std::int32_t>& baudList, bool previous = false) {
    const tqm::ModuleConfig model;
    const auto poll = static_cast<double>(tqm::cComm::kPollMs);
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
            const std::uint64_t deadline =
                previous ? PreviousWaitMs(probe, rate)
                         : static_cast<std::uint64_t>(tqm::FirstDeadlineMs(probe, rate));
            if (desk.modulePort && port == *desk.modulePort && rate == desk.moduleBaud) {
                // Probe on the line, the module's end-of-frame silence (3.5 characters, at
                // least 1.75 ms) and turnaround, the answer on the line; read at the next poll
                // (the poll timer restarts when the try opens the port) or at the first
                // deadline if that comes first; the burst ends at the first poll more than
                // 100 ms after that read.
                const double frameGap = std::max(3.5 * kBitsPerByte * 1000.0 / rate, 1.75);
                const double answerAt = LineMs(int(probe.size()), rate) + frameGap +
                                        model.turnaroundMs +
                                        LineMs(tqm::ExpectedAnswerBytes(probe), rate);
                double readAt = std::ceil(answerAt / poll) * poll;
                if (!previous && static_cast<double>(deadline) >= answerAt &&
                    static_cast<double>(deadline) < readAt)
                    readAt = static_cast<double>(deadline);
                const double endAt = (std::floor((readAt + 100) / poll) + 1) * poll;
                return t + static_cast<std::uint64_t>(endAt) + tqm::cAutoComm::kAnswerSettleMs;
            }
            t += deadline + tqm::cAutoComm::kNextTryMs;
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
        {"scan, module at 9600 baud on COM2 (COM1 empty)", {true, 2, 9600, 5, false}},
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
        std::printf("NOTE|5|%s: the previous release (at least 352 ms after every probe) took %s\n",
                    c.what.c_str(), Seconds(MeantMs(c.desk, probe, baudList, true)).c_str());
        if (!c.desk.modulePort)
            std::printf(
                "NOTE|5|%s: with the historical waits (4.5 probe times, a refused rate "
                "ends its port) it would take %s\n",
                c.what.c_str(), Seconds(HistoricalMs(c.desk, probe, baudList)).c_str());
        if (c.desk.portsPresent && !c.desk.modulePort) {
            // Every port costs the same: the scan less its first 300 ms, over 16.
            const std::uint64_t port = (o.measuredMs - tqm::cAutoComm::kFirstTickMs) / kPorts;
            const std::uint64_t before =
                (MeantMs(c.desk, probe, baudList, true) - tqm::cAutoComm::kFirstTickMs) / kPorts;
            std::printf(
                "NOTE|5|a present but silent port: %s (target at most 3.400 s; previous "
                "release %s); 16 of them %s (target at most 55 s)\n",
                Seconds(port).c_str(), Seconds(before).c_str(), Seconds(o.measuredMs).c_str());
        }
    }

    // The longest turnaround each rate hears in its own try: module alone on COM1, found at
    // its own rate or not (binary search over whole milliseconds, 0 to 1000).
    std::string heard;
    for (const std::int32_t rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        const auto foundAt = [&](std::uint32_t t) {
            const Outcome o = RunScan({true, 1, rate, t, true});
            return o.ended && o.port == QStringLiteral("COM1") && o.baud == QString::number(rate);
        };
        std::uint32_t lo = 0;  // heard
        std::uint32_t hi = 1000;
        if (!foundAt(lo)) {
            status = 1;
            continue;
        }
        while (hi - lo > 1) {
            const std::uint32_t mid = (lo + hi) / 2;
            (foundAt(mid) ? lo : hi) = mid;
        }
        heard +=
            (heard.empty() ? "" : ", ") + std::to_string(rate) + ": " + std::to_string(lo) + " ms";
    }
    std::printf("NOTE|5|longest module turnaround heard in its own try (allowance %d ms): %s\n",
                tqm::kTurnaroundAllowanceMs, heard.c_str());
    return status;
}
