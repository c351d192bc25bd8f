#pragma once

#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "cli/cli.h"
#include "records/operation_record.h"
#include "sim/model/module_model.h"
#include "support/simulated_ports.h"
#include "support/simulated_world.h"
#include "support/virtual_time.h"

namespace tqm::testing {

// The command line's clock in virtual time: a wait advances the scheduler, so the simulated
// ports deliver at line speed and every time-out is exact and instant.
class VirtualLineClock : public LineClock {
  public:
    explicit VirtualLineClock(VirtualScheduler& s) : s_(s) {}
    std::uint64_t NowUs() override { return s_.now() * 1000; }
    void SleepUs(std::uint64_t us) override {
        s_.advance(std::max<std::uint64_t>(1, (us + 999) / 1000));
    }

  private:
    VirtualScheduler& s_;
};

// A command line from literals: Args({"read", "COM1", "--address", "7"}).
inline QStringList Args(std::initializer_list<const char*> list) {
    QStringList l;
    for (const char* a : list)
        l << QString::fromUtf8(a);
    return l;
}
inline QStringList Args(const std::vector<const char*>& list) {
    QStringList l;
    for (const char* a : list)
        l << QString::fromUtf8(a);
    return l;
}

// A module at `baud` (8N1) and `address`; its random ID and its temperature's drift follow
// from `seed`.
inline ModuleConfig At(std::int32_t baud, std::uint8_t address, std::uint32_t seed = 1) {
    ModuleConfig c;
    c.line.baud = baud;
    c.address = address;
    c.seed = seed;
    return c;
}

// tqm8lk-cli on simulated ports: modules are put on lines, a command line runs to its end, its
// output and exit code are kept.
struct CliWorld : SimulatedWorld {
    VirtualLineClock lineClock{sched};
    std::vector<std::unique_ptr<ModuleModel>> modules;
    FirmwareCodes codes{kDefaultResetCode, kDefaultRestartCode};
    RecordStoreConfig recordStore;  // where the records command finds them
    // No machine's own adapters: a test that needs one makes its folder.
    QString sysfsRoot = QStringLiteral("/nonexistent/sys");
    int rs485Asked = 0;  // runs whose --rs485 asked the back-end for direction control

    QString out;
    QString err;
    int code = -1;
    // What the commands left as records; the wall clock they read (the machine's when unset);
    // a stop, as Ctrl-C (never when unset).
    // With `refused` set, the sink keeps nothing and answers it (a locked or full store).
    struct Records : RecordSink {
        std::vector<OperationRecord> kept;
        QString refused;
        QString Record(const OperationRecord& r) override {
            if (!refused.isEmpty())
                return refused;
            kept.push_back(r);
            return {};
        }
    } records;
    QString station;  // the workstation and operator the records name
    QString operatorName;
    std::function<QDateTime()> now;
    // What the commands poll for Ctrl-C.
    std::function<bool()> interrupted = [] { return false; };

    // A module on port `port` (added when absent).
    ModuleModel& module(int port, const ModuleConfig& config = {}) {
        modules.push_back(std::make_unique<ModuleModel>(config, sched.now()));
        ports.attach(port, *modules.back());
        return *modules.back();
    }

    int run(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream o(&out);
        QTextStream e(&err);
        CliEnv env{ports, clock, lineClock, codes, o, e};
        env.records = &records;
        env.station = station;
        env.operatorName = operatorName;
        if (now)
            env.now = now;
        env.interrupted = interrupted;
        env.recordStore = recordStore;
        env.sysfsRoot = sysfsRoot;
        env.rs485 = [this] { ++rs485Asked; };
        code = RunCli(QStringList{QStringLiteral("tqm8lk-cli")} + args, env);
        o.flush();
        e.flush();
        return code;
    }

    // One more module on the line of `port`, beside those on it.
    ModuleModel& joined(int port, const ModuleConfig& config) {
        modules.push_back(std::make_unique<ModuleModel>(config, sched.now()));
        ports.join(port, *modules.back());
        return *modules.back();
    }

    // The last line on stderr.
    QString lastError() const {
        const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
        return lines.isEmpty() ? QString() : lines.last();
    }
    // Requests that reached port 1's line so far.
    std::size_t written(int port = 1) const { return ports.written(port).size(); }
};

}  // namespace tqm::testing
