#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTextStream>
#include <functional>

#include "calibration/laboratory.h"
#include "cli/line_clock.h"
#include "module/firmware_code_defaults.h"
#include "records/operation_record.h"
#include "records/record_store.h"
#include "serial/pcomm.h"
#include "serial/tick_clock.h"

namespace tqm {

struct Certificate;

// Exit codes of tqm8lk-cli.
enum CliExit : int {
    kExitOk = 0,
    kExitFailed = 1,   // the module did not answer, refused, or read back another value
    kExitUsage = 2,    // bad command line: unknown name, a value that does not fit, bad option
    kExitPort = 3,     // the port cannot be opened or went away
    kExitStopped = 4,  // interrupted before the work was done
};

// What the command line runs on: the serial back-end and clocks, the firmware codes, its
// output streams and whether stderr is a terminal (progress lines only then). `interrupted`
// is polled in every wait of the long-running commands (watch, provision, reset, scan).
struct CliEnv {
    PComm& serial;
    TickClock& tickClock;
    LineClock& clock;
    FirmwareCodes codes;
    QTextStream& out;
    QTextStream& err;
    bool progress = false;
    std::function<bool()> interrupted = [] { return false; };
    // Where provision leaves one record per module; none: nothing is kept.
    RecordSink* records = nullptr;
    // The workstation and operator the records name.
    QString station{};
    QString operatorName{};
    // The wall clock of the rows and records, with its UTC offset.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // The port number of a device path ("/dev/serial/by-id/..."), 0 when there is no such
    // device. Unset: the numbered ports whose device is that path (or links to the same).
    std::function<int(const QString&)> portForPath{};
    // Where the records are kept (the settings' [Records]), for the records command.
    RecordStoreConfig recordStore{};
    // The laboratory every calibration certificate names (the settings' [Calibration]).
    Laboratory laboratory{};
    // Polled by watch of several stations: true once when the statistics are asked for now
    // (SIGUSR1).
    std::function<bool()> statisticsAsked = [] { return false; };
    // calibrate's PDF writer (SaveCertificatePdf), where the program has one; unset, --pdf is
    // refused with certificatePdfMissing as the reason.
    std::function<bool(const Certificate&, const QString&, QString&)> saveCertificatePdf{};
    QString certificatePdfMissing{};
    // Turns RS-485 direction control on for every port of this run (--rs485), beside the
    // settings' per-port choice.
    std::function<void()> rs485{};
    // Where the system's device attributes are read (a USB adapter's latency timer).
    QString sysfsRoot = QStringLiteral("/sys");
};

// Runs one command line (args[0] is the program name) and gives its exit code. Everything
// goes to env.out and env.err; on failure the last line on err says why.
int RunCli(const QStringList& args, CliEnv& env);

}  // namespace tqm
