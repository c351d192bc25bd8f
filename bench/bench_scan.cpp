// How long a full detection scan takes, in virtual time: the main window's logic and its
// detection over simulated ports that report arrivals (as QSerialPort does), the detection
// button pressed, the clock advanced until "检测完成!". Beside each figure stands the sum of the
// waits the engine is meant to spend, added up here from its rules rather than taken from its
// run:
//   the first try begins at the click, each next one at the end of the last;
//   a port that does not open, and a rate the serial object refuses (56000): no time;
//   any other try that hears nothing: the probe on the line and its time-out
//   (ProbeTimeoutMs), ended on the window tick's next whole millisecond;
//   the try that is answered: the probe heard by the module (its last byte and 3.5 characters of
//   silence, on the next whole millisecond), the module's 5 ms turnaround, the answer on the
//   line and read at the millisecond its last byte is in; then 3.5 characters of quiet and
//   the second probe, answered alike, which ends the scan.
// Notes give the same scans with the waits of the previous release (a first deadline after
// every probe, 10 ms between tries, 300 ms to the first) and with the historical waits, what a
// present but silent port costs, and, measured by running scans, the longest module turnaround
// each rate still hears in its own try.
//
//   bench_scan
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bench/bench_util.h"
#include "detect/cautocomm.h"
#include "detect/detection_panel.h"
#include "detect/probe_wait.h"
#include "mainwindow/main_window_logic.h"
#include "module/request.h"
#include "serial/baud_table.h"
#include "sim/model/module_model.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"
#include "window/platform.h"
#include "window/port_panel.h"

namespace {

constexpr int kPorts = 16;
constexpr std::uint64_t kBitsPerByte = 10;
// The previous release's steps: the first try 300 ms after the click, 10 ms between tries.
constexpr std::uint64_t kPreviousFirstTickMs = 300;
constexpr std::uint64_t kPreviousNextTryMs = 10;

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
    world.ports.setNotifying(true);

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
    o.ended = monitorDone() || world.sched.advanceUntil(monitorDone, 30 * 60 * 1000);
    o.measuredMs = world.sched.now() - t0;
    o.port = w.form().text(QStringLiteral("ComboPort"));
    o.baud = w.form().text(QStringLiteral("Combt"));
    return o;
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

// The probe's bytes.
std::uint64_t ProbeBytes() {
    return tqm::Frame(tqm::DetectionPanel::ProbeRequest()).size();
}

// A try that hears nothing: the exchange counts the probe's end from the write on the serial
// object's character time (whole microseconds), and the window's timer fires on the next whole
// millisecond after the time-out.
std::uint64_t SilentTryTickMs(std::int32_t rate) {
    const std::uint64_t charUs = kBitsPerByte * 1000000 / static_cast<std::uint64_t>(rate);
    return CeilDiv(ProbeBytes() * charUs + std::uint64_t(tqm::ProbeTimeoutMs(rate)) * 1000, 1000);
}

// From the write of a probe to the read of the answer's last byte: the line carries a character
// in whole microseconds rounded up, the module hears the probe on the millisecond after its
// end and 3.5 characters (at least 1.75 ms), turns round, and the answer's last byte is read on
// the millisecond it is in.
std::uint64_t AnsweredProbeMs(std::int32_t rate, std::uint32_t turnaroundMs) {
    const auto line = [rate](std::uint64_t chars) {
        return CeilDiv(chars * kBitsPerByte * 1000000, static_cast<std::uint64_t>(rate));
    };
    const std::uint64_t silenceUs = std::max<std::uint64_t>(line(7) / 2, 1750);
    const std::uint64_t heardMs = CeilDiv(line(ProbeBytes()) + silenceUs, 1000);
    const std::uint64_t answerBytes = tqm::ExpectedReplyLength(tqm::DetectionPanel::ProbeRequest());
    return CeilDiv((heardMs + turnaroundMs) * 1000 + line(answerBytes), 1000);
}

// The quiet the exchange keeps before the second probe, from the read of the first answer.
std::uint64_t QuietMs(std::int32_t rate) {
    const std::uint64_t charUs = kBitsPerByte * 1000000 / static_cast<std::uint64_t>(rate);
    return CeilDiv(std::max<std::uint64_t>(charUs * 7 / 2, 1750), 1000);
}

// The engine's waits, added up from its rules.
std::uint64_t MeantMs(const Desk& desk, const std::vector<std::int32_t>& baudList) {
    const tqm::ModuleConfig model;
    std::uint64_t t = 0;
    for (int port = 1; port <= kPorts; ++port) {
        if (!desk.portsPresent)
            continue;
        for (const std::int32_t rate : baudList) {
            if (tqm::GetBaudCode(rate) < 0)
                continue;
            if (desk.modulePort && port == *desk.modulePort && rate == desk.moduleBaud) {
                const std::uint64_t first = AnsweredProbeMs(rate, model.turnaroundMs);
                return t + first + QuietMs(rate) + AnsweredProbeMs(rate, model.turnaroundMs);
            }
            t += SilentTryTickMs(rate);
        }
    }
    return t;
}

// The historical deadline of a probe: 4.5 probe times, rounded half to even, at least 100 ms.
double FourAndAHalfProbesMs(std::int32_t rate) {
    const double charMs = 10.0 * 1000.0 / rate;
    return std::max(std::nearbyint(double(ProbeBytes()) * 4.5 * charMs), 100.0);
}

// The previous release's first deadline: 4.5 probe times, or the probe, 3.5 characters, the
// first answer byte and a 150 ms turnaround where that is longer, counted from the write.
std::uint64_t PreviousDeadlineMs(std::int32_t rate) {
    const double charMs = 10.0 * 1000.0 / rate;
    const double heard =
        std::ceil(double(ProbeBytes() + 1) * charMs + std::max(3.5 * charMs, 1.75)) + 150;
    return static_cast<std::uint64_t>(std::max(FourAndAHalfProbesMs(rate), heard));
}

// A scan with the old steps: 300 ms to the first try, 10 ms to pass over an absent port, and
// what `portMs` says the tries at each present port took.
template <typename PortMs>
std::uint64_t OldStepsMs(const Desk& desk, PortMs portMs) {
    std::uint64_t t = kPreviousFirstTickMs;
    for (int port = 1; port <= kPorts; ++port)
        t += desk.portsPresent ? portMs() : kPreviousNextTryMs;
    return t;
}

// The same scans with the previous release's waits: 10 ms before each try, a silent try ended
// at its first deadline. An answered try is not summed (it waited for the serial object's end
// of burst and 300 ms more).
std::uint64_t PreviousMs(const Desk& desk, const std::vector<std::int32_t>& baudList) {
    return OldStepsMs(desk, [&baudList] {
        std::uint64_t t = 0;
        for (const std::int32_t rate : baudList) {
            t += kPreviousNextTryMs;
            if (tqm::GetBaudCode(rate) >= 0)
                t += PreviousDeadlineMs(rate);
        }
        return t;
    });
}

// The same scan with the historical waits of 4.5 probe times, where a refused rate (56000)
// ended its port: for comparison only.
std::uint64_t HistoricalMs(const Desk& desk, const std::vector<std::int32_t>& baudList) {
    return OldStepsMs(desk, [&baudList] {
        std::uint64_t t = 0;
        for (const std::int32_t rate : baudList) {
            t += kPreviousNextTryMs;
            if (tqm::GetBaudCode(rate) < 0)
                break;
            t += static_cast<std::uint64_t>(FourAndAHalfProbesMs(rate));
        }
        return t;
    });
}

std::string Seconds(std::uint64_t ms) {
    return tqm::bench::Fixed(static_cast<double>(ms) / 1000.0, 3) + " s";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tqm::InitPCommTables();
    const std::vector<std::int32_t> baudList = [] {
        tqm::testing::SimulatedWorld world;
        tqm::MainWindowLogic main(world.platform);
        main.window().Load();
        return main.detection().oAC()->BaudList();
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
        const std::uint64_t meant = MeantMs(c.desk, baudList);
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
        if (!c.desk.modulePort) {
            std::printf(
                "NOTE|5|%s: the previous release (a first deadline after every probe, "
                "10 ms steps) took %s\n",
                c.what.c_str(), Seconds(PreviousMs(c.desk, baudList)).c_str());
            std::printf(
                "NOTE|5|%s: with the historical waits (4.5 probe times, a refused rate "
                "ends its port) it would take %s\n",
                c.what.c_str(), Seconds(HistoricalMs(c.desk, baudList)).c_str());
        }
        if (c.desk.portsPresent && !c.desk.modulePort) {
            // Every port costs the same: the scan over 16.
            const std::uint64_t port = o.measuredMs / kPorts;
            const std::uint64_t before =
                (PreviousMs(c.desk, baudList) - kPreviousFirstTickMs) / kPorts;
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
    std::printf(
        "NOTE|5|longest module turnaround heard in its own try (allowance %d ms, read latency "
        "%d ms): %s\n",
        tqm::kTurnaroundAllowanceMs, tqm::kReadLatencyMs, heard.c_str());
    return status;
}
