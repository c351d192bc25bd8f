// `tqm8lk-cli records --import` of 10^3, 10^4 and 10^5 records: the child's peak resident
// memory (wait4's ru_maxrss) and its time, each into a fresh records file in a private home.
// The import reads and stores a line at a time, so the peak must stay flat as the file grows:
// the target is 10^5 records under twice the peak of 10^3.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/bench_util.h"
#include "records/operation_record.h"
#include "records/record_json.h"

namespace {

using tqm::OperationRecord;

bool WriteRecords(const QString& path, int count) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    OperationRecord r;
    r.kind = tqm::OperationKind::Provision;
    r.port = QStringLiteral("COM1");
    r.station = QStringLiteral("line-1");
    r.operatorName = QStringLiteral("bench");
    r.started = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    r.passed = true;
    r.identity =
        QJsonObject{{QStringLiteral("station-address"), 1}, {QStringLiteral("baud-rate"), 9600}};
    r.settingsBefore = QJsonObject{{QStringLiteral("offset"), 0.0}};
    r.settingsAfter = QJsonObject{{QStringLiteral("offset"), -0.4}};
    for (int i = 0; i < count; ++i) {
        r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        r.moduleId = static_cast<std::uint16_t>(i & 0xFFFF);
        r.started = r.started.addSecs(30);
        r.ended = r.started.addSecs(12);
        if (f.write(QJsonDocument(tqm::RecordToJson(r)).toJson(QJsonDocument::Compact) + '\n') < 0)
            return false;
    }
    return f.flush();
}

// Runs the import as a child; its peak RSS in KiB and its wall time, or false.
bool Import(const std::string& cli, const QString& file, long& peakKiB, double& seconds) {
    QElapsedTimer t;
    t.start();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Its own line ("N records imported") is not a row of the table.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDOUT_FILENO);
        const QByteArray path = QFile::encodeName(file);
        ::execl(cli.c_str(), cli.c_str(), "records", "--import", path.constData(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    seconds = double(t.nsecsElapsed()) / 1e9;
    peakKiB = usage.ru_maxrss;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string cli;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--cli")
            cli = argv[i + 1];
    }
    if (cli.empty()) {
        std::fprintf(stderr, "usage: bench_record_import --cli PATH-OF-tqm8lk-cli\n");
        return 2;
    }
    const std::vector<int> sizes{1000, 10000, 100000};
    std::vector<long> peaks;
    for (const int n : sizes) {
        // A fresh home each time: the records file starts empty.
        tqm::bench::PrivateHome home;
        if (!home.valid())
            return 1;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
        const QString file = home.path() + QStringLiteral("/records.jsonl");
        long peak = 0;
        double seconds = 0;
        if (!WriteRecords(file, n) || !Import(cli, file, peak, seconds)) {
            tqm::bench::PrintRow("12", "records --import of " + std::to_string(n) + " records",
                                 "failed", "-", "-", "FAILED");
            return 1;
        }
        peaks.push_back(peak);
        const double mib = double(QFile(file).size()) / (1024.0 * 1024.0);
        const bool last = n == sizes.back();
        tqm::bench::PrintRow("12",
                             "records --import of " + std::to_string(n) + " records (" +
                                 tqm::bench::Fixed(mib, 1) + " MiB file)",
                             tqm::bench::Fixed(double(peak) / 1024.0, 1) + " MiB peak, " +
                                 tqm::bench::Fixed(seconds, 2) + " s",
                             "-", last ? "< 2x the peak of 10^3" : "-",
                             last ? tqm::bench::Verdict(peak < 2 * peaks.front()) : "-");
    }
    return 0;
}
