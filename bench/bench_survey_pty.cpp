// The survey's sweep on a pseudo-terminal, beside a libmodbus client, both against tqm8lk-sim
// (one module, at station 247, 9600 8N1), in real time:
//   - libmodbus: modbus_read_registers of the survey's five registers at each address 1 ... 247
//     with a 24 ms response time-out (libmodbus counts it from the request's write), one read an
//     address; the time of the 247 reads and the modules found;
//   - the survey (BusSurvey at 9600 8N1 only, through the command line's Link and the QSerialPort
//     back-end, as tqm8lk-cli survey drives it): its sweep's 247 reads, timed from the first to
//     the module's identity reads that follow the last (a client reading each address once makes
//     none); its turnaround learned from the probe;
//   - the same survey against a module that takes 150 ms to answer (tqm8lk-sim --turnaround 150):
//     its sweep beside its floor, 247 times the request's characters and the turnaround learned.
//
//   bench_survey_pty [--sim PATH]
#include <modbus.h>

#include <QCoreApplication>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "bench/sim_child.h"
#include "bus/line_timing.h"
#include "bus/survey.h"
#include "bus/survey_verdicts.h"
#include "cli/link.h"
#include "cli/survey_step.h"
#include "module/registers.h"
#include "serial/qt_serial_backend.h"

namespace tqm::bench {
namespace {

std::string Arg(const QStringList& args, const QString& name, const QString& deflt) {
    const int i = static_cast<int>(args.indexOf(name));
    return (i >= 0 && i + 1 < args.size() ? args[i + 1] : deflt).toStdString();
}

struct Sweep {
    double seconds = 0;
    int found = 0;
};

std::optional<Sweep> LibmodbusSweep(const std::string& device) {
    modbus_t* ctx = modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1);
    if (ctx == nullptr || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        if (ctx != nullptr)
            modbus_free(ctx);
        return std::nullopt;
    }
    modbus_set_response_timeout(ctx, 0, 24000);
    Sweep s;
    const std::int64_t start = MonotonicNs();
    for (int a = 1; a <= 247; ++a) {
        std::uint16_t regs[5];
        modbus_set_slave(ctx, a);
        if (modbus_read_registers(ctx, reg::kTemperature, 5, regs) == 5)
            ++s.found;
        else
            modbus_flush(ctx);
    }
    s.seconds = NsToMs(MonotonicNs() - start) / 1000.0;
    modbus_close(ctx);
    modbus_free(ctx);
    return s;
}

struct SurveyRun {
    double sweepSeconds = 0;
    int found = 0;
    std::uint64_t learnedUs = 0;
    std::uint32_t waitMs = 0;
};

std::optional<SurveyRun> OurSweep(const QString& device) {
    QtSerialBackend serial([device] { return QMap<int, QString>{{1, device}}; });
    SteadyLineClock clock;
    Link link(serial, clock);
    SurveyOptions o;
    o.settings = {LineSettings{}};
    BusSurvey survey(o);
    QString why;
    if (!link.Open(1, LineSettings{}, why)) {
        std::fprintf(stderr, "survey: %s\n", why.toStdString().c_str());
        return std::nullopt;
    }
    std::int64_t sweepStart = 0;
    std::int64_t sweepEnd = 0;
    while (const std::optional<SurveyStep> step = survey.Next()) {
        if (sweepStart == 0 && survey.phase() == SurveyPhase::Sweep)
            sweepStart = MonotonicNs();
        // The module at 247 is the sweep's last read: its identity reads follow.
        if (sweepEnd == 0 && survey.phase() == SurveyPhase::Identify)
            sweepEnd = MonotonicNs();
        MakeSurveyStep(link, survey, *step);
    }
    if (sweepStart == 0 || sweepEnd <= sweepStart)
        return std::nullopt;
    SurveyRun r;
    r.sweepSeconds = NsToMs(sweepEnd - sweepStart) / 1000.0;
    r.found = static_cast<int>(Classify(survey).stations.size());
    r.learnedUs = survey.LearnedTurnaroundUs(0).value_or(0);
    r.waitMs = survey.SweepTimeoutMs(0);
    return r;
}

bool StartSim(SimChild& child, const std::string& sim, const std::string& link,
              const std::string& turnaroundMs) {
    std::string error;
    if (!child.Start(
            sim, {"--link", link, "--seed", "1", "--address", "247", "--turnaround", turnaroundMs},
            error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace
}  // namespace tqm::bench

int main(int argc, char** argv) {
    using namespace tqm::bench;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const std::string sim =
        Arg(args, QStringLiteral("--sim"), QStringLiteral("build/sim/tqm8lk-sim"));
    PrivateHome home;
    qputenv("TQM8LK_ONLY_LISTED_PORTS", "1");
    const std::string link = (home.path() + QStringLiteral("/ttyBENCH")).toStdString();
    const QString qlink = QString::fromStdString(link);

    std::optional<Sweep> peer;
    std::optional<SurveyRun> ideal;
    {
        SimChild child;
        if (!StartSim(child, sim, link, "5"))
            return 1;
        peer = LibmodbusSweep(link);
        ideal = OurSweep(qlink);
        child.Stop();
    }
    if (peer)
        PrintRow("9", "libmodbus: 247 addresses at 9600 8N1, 24 ms time-out (pty)",
                 Fixed(peer->seconds, 2) + " s, " + std::to_string(peer->found) + " found", "-",
                 "-", "-");
    if (ideal)
        PrintRow("9", "survey: sweep of 247 addresses at 9600 8N1, module at 5 ms (pty)",
                 Fixed(ideal->sweepSeconds, 2) + " s, " + std::to_string(ideal->found) +
                     " found; learned " + Fixed(static_cast<double>(ideal->learnedUs) / 1000, 1) +
                     " ms, " + std::to_string(ideal->waitMs) + " ms an address",
                 peer ? "libmodbus " + Fixed(peer->seconds, 2) + " s" : "-",
                 "no slower than libmodbus",
                 peer ? Verdict(ideal->sweepSeconds <= peer->seconds && ideal->found == 1) : "-");
    else
        PrintRow("9", "survey: sweep of 247 addresses at 9600 8N1 (pty)", "failed", "-", "-",
                 "FAILED");

    std::optional<SurveyRun> slow;
    {
        SimChild child;
        if (!StartSim(child, sim, link, "150"))
            return 1;
        slow = OurSweep(qlink);
        child.Stop();
    }
    if (slow) {
        const tqm::LineSettings l;
        const double floor = 247.0 * static_cast<double>(tqm::WireUs(l, 8) + slow->learnedUs) / 1e6;
        PrintRow("9", "survey: sweep of 247 addresses at 9600 8N1, module at 150 ms (pty)",
                 Fixed(slow->sweepSeconds, 2) + " s, " + std::to_string(slow->found) +
                     " found; learned " + Fixed(static_cast<double>(slow->learnedUs) / 1000, 1) +
                     " ms, " + std::to_string(slow->waitMs) + " ms an address (" +
                     Fixed(slow->sweepSeconds / floor, 2) + "x)",
                 Fixed(floor, 2) + " s (247 x request and learned turnaround)", "1.2x",
                 Verdict(slow->sweepSeconds <= 1.2 * floor && slow->found == 1));
    } else {
        PrintRow("9", "survey: sweep at 9600 8N1, module at 150 ms (pty)", "failed", "-", "-",
                 "FAILED");
    }
    return 0;
}
