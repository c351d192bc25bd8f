// The tqm8lk-cli binary end to end against tqm8lk-sim on its pseudo-terminal, listed as COM1 in
// a private settings directory; mbpoll, a Modbus master nobody here wrote, as the other side's
// witness. Waits are bounded waits for a process or for output; none measures time.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include "bus/survey.h"
#include "bus/survey_verdicts.h"
#include "cli/line_clock.h"
#include "cli/link.h"
#include "cli/survey_step.h"
#include "exchange/operation_end.h"
#include "serial/qt_serial_backend.h"
#include "support/cli_on_pty.h"

namespace tqm::testing {
namespace {

class CliOnPty : public CliOnPtyTest {
  protected:
    void SetUp() override { StartSimulator({}); }
    Ran mbpoll(const QStringList& args, const QStringList& values = {}) const {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        QProcess p;
        p.start(exe, QStringList{"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-t", "4",
                                 "-0", "-1", "-o", "1"} +
                         args + QStringList{sim_->link()} +
                         (values.isEmpty() ? QStringList() : QStringList{"--"} + values));
        return Finish(p, 20000);
    }
    bool haveMbpoll() const {
        return !QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty();
    }
};

TEST_F(CliOnPty, PortsReadAndJson) {
    Ran r = cli({"ports"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("COM1\t%1\n").arg(sim_->link()));

    r = cli({"read", "COM1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 14) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("baud-rate = 9600 baud\n")) << r.out.toStdString();
    EXPECT_TRUE(sim_->waitFor("RX 01 03 00 21 00 01"));

    r = cli({"read", "COM1", "--json", "temperature", "id"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(o["temperature"].isDouble()) << r.out.toStdString();
    EXPECT_TRUE(o["id"].isDouble());
}

TEST_F(CliOnPty, ExitCodesOfAWrongStationAndAMissingPort) {
    Ran r = cli({"read", "COM1", "--address", "9", "--timeout", "200", "id"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tqm8lk-cli: id: no reply\n");
    r = cli({"read", "COM2"});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.startsWith("tqm8lk-cli: COM2: cannot open")) << r.err.toStdString();
}

// Behind an adapter like those technicians have: a 16 ms latency timer and a 2-wire echo, and a
// module that takes 30 ms to answer.
class CliOnRealLinePty : public CliOnPtyTest {
  protected:
    void SetUp() override {
        StartSimulator({"--latency", "16", "--echo", "--turnaround", "30", "--jitter", "20"});
    }
};

TEST_F(CliOnRealLinePty, ReadAndWriteRightAndAWriteToASilentStationFails) {
    Ran r = cli({"read", "COM1", "--json", "id", "interval"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(r.out.toUtf8()).object()["id"].isDouble())
        << r.out.toStdString();
    r = cli({"write", "COM1", "interval=600"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "interval = 600 s\n");
    EXPECT_TRUE(sim_->waitFor("echo 01 06 00 0F 02 58"));
    // Nobody at station 9: the write's own echo is no answer.
    r = cli({"write", "COM1", "--address", "9", "--timeout", "300", "interval=60"});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith("tqm8lk-cli: interval: ") && r.err.endsWith("no reply\n"))
        << r.err.toStdString();
}

// A module slower than the probe's quick wait, behind a latency timer and an echo: on a
// pseudo-terminal its late answer comes whole into the next rate's wait, is not confirmed there,
// and the pass at the ceiling finds the module at its own rate.
class CliOnSlowPty : public CliOnPtyTest {
  protected:
    void SetUp() override { StartSimulator({"--latency", "16", "--echo", "--turnaround", "150"}); }
};

TEST_F(CliOnSlowPty, ScanFindsTheSlowModuleAtItsRate) {
    const Ran r = cli({"scan", "COM1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "COM1: 9600 baud, station address 1\n");
}

// The survey of tqm8lk-cli survey (its steps through the command line's link, on the real serial
// back-end) over addresses first ... last at 9600 8N1 only: a few addresses, so that a line of
// slow answers stays a few seconds.
SurveyReport SurveyOnPty(const QString& device, std::uint8_t first, std::uint8_t last,
                         QString& why) {
    QtSerialBackend serial([device] { return QMap<int, QString>{{1, device}}; });
    SteadyLineClock clock;
    Link link(serial, clock);
    SurveyOptions o;
    o.settings = {LineSettings{}};
    o.firstAddress = first;
    o.lastAddress = last;
    BusSurvey survey(o);
    if (!link.Open(1, LineSettings{}, why))
        return {};
    while (const std::optional<SurveyStep> step = survey.Next()) {
        const SurveyStepResult r = MakeSurveyStep(link, survey, *step);
        if (PortFailed(r.outcome)) {
            why = r.outcome.Why();
            return {};
        }
    }
    return Classify(survey);
}

// Each row a module, read as such every time (a late answer would show as a failed read, a
// phantom station or a noisy line).
void ExpectModulesAt(const SurveyReport& report, const std::vector<std::uint8_t>& addresses) {
    std::vector<std::uint8_t> found;
    for (const StationReport& r : report.stations) {
        found.push_back(r.address);
        EXPECT_EQ(r.verdict, Verdict::Module) << int(r.address) << ": " << r.evidence.toStdString();
        EXPECT_TRUE(r.id.has_value()) << int(r.address);
        EXPECT_EQ(r.reads.good, r.reads.reads)
            << int(r.address) << ": " << r.evidence.toStdString();
    }
    EXPECT_EQ(found, addresses);
    EXPECT_TRUE(report.noisy.empty());
}

// Behind a 16 ms latency timer and a 2-wire echo, two modules that take 30 ms among eight
// addresses.
class SurveyOnRealLinePty : public CliOnPtyTest {
  protected:
    void SetUp() override {
        StartSimulator({"--latency", "16", "--echo", "--address", "3", "--turnaround", "30",
                        "--module", "address=6,seed=61,turnaround=30"});
    }
};

TEST_F(SurveyOnRealLinePty, FindsEveryModuleAndAWriteToASilentStationFails) {
    QString why;
    const SurveyReport report = SurveyOnPty(sim_->link(), 1, 8, why);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    ExpectModulesAt(report, {3, 6});
    // Nobody at station 8: the write's own echo is no answer.
    const Ran r = cli({"write", "COM1", "--address", "8", "--timeout", "300", "interval=60"});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.endsWith("no reply\n")) << r.err.toStdString();
}

// A module that takes 150 ms, behind the same adapter (CliOnSlowPty's line).
TEST_F(CliOnSlowPty, SurveyFindsTheSlowModule) {
    QString why;
    const SurveyReport report = SurveyOnPty(sim_->link(), 1, 4, why);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    ExpectModulesAt(report, {1});
}

TEST_F(CliOnPty, MbpollWitnessesWhatTheCliWrites) {
    if (!haveMbpoll())
        GTEST_SKIP() << "mbpoll is not installed";
    Ran r = cli({"write", "COM1", "interval=600", "offset=-1.5"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    Ran m = mbpoll({"-r", "15"});
    EXPECT_EQ(m.code, 0) << m.out.toStdString();
    EXPECT_TRUE(m.out.contains("[15]: \t600")) << m.out.toStdString();
    m = mbpoll({"-r", "4"});
    EXPECT_TRUE(m.out.contains("[4]: \t65521 (-15)")) << m.out.toStdString();

    // And the other way: what mbpoll writes, the CLI reads by name.
    m = mbpoll({"-r", "17"}, {"3"});
    ASSERT_EQ(m.code, 0) << m.out.toStdString();
    r = cli({"read", "COM1", "sensor-type"});
    EXPECT_EQ(r.out, "sensor-type = SHT40\n");
}

// A line of three modules on the simulator, two of them on one address and one at another
// rate and parity: the survey finds them with the right verdicts, and mbpoll reads each module
// found at its address and settings.
TEST_F(CliOnPty, SurveyFindsEveryModuleAndMbpollReadsEach) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({"--module", "address=7,seed=71", "--module",
                                            "address=7,seed=72,turnaround=6", "--module",
                                            "address=30,baud=19200,parity=odd,seed=31"}));
    // One stop bit: the two-stop settings would double the first phase for nothing here. The
    // simulator's lines are read while the survey runs, so its pipe never fills.
    QProcess survey;
    Start(survey, {"survey", "COM1", "--json", "--stop", "1", "--turnaround", "25"});
    bool done = false;
    for (int i = 0; i < 1200 && !done; ++i) {
        sim_->waitFor(QStringLiteral("\x01"), 50);  // text that never comes: reads meanwhile
        done = survey.state() == QProcess::NotRunning || survey.waitForFinished(50);
    }
    ASSERT_TRUE(done);
    Ran r;
    r.code = survey.exitStatus() == QProcess::NormalExit ? survey.exitCode() : -2;
    r.out = QString::fromUtf8(survey.readAllStandardOutput());
    r.err = QString::fromUtf8(survey.readAllStandardError());
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith("survey: 24 settings to try, at most")) << r.err.toStdString();
    QMap<int, QJsonObject> rows;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        ASSERT_FALSE(o.isEmpty()) << line.toStdString();
        EXPECT_FALSE(rows.contains(o["address"].toInt())) << "listed once: " << line.toStdString();
        rows.insert(o["address"].toInt(), o);
    }
    ASSERT_EQ(rows.keys(), (QList<int>{1, 7, 30})) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(rows[1]["verdict"].toString(), "module");
    EXPECT_EQ(rows[1]["baud"].toInt(), 9600);
    EXPECT_EQ(rows[1]["parity"].toString(), "none");
    EXPECT_EQ(rows[7]["verdict"].toString(), "shared address") << r.out.toStdString();
    EXPECT_EQ(rows[30]["verdict"].toString(), "module");
    EXPECT_EQ(rows[30]["baud"].toInt(), 19200);
    EXPECT_EQ(rows[30]["parity"].toString(), "odd");

    if (!haveMbpoll())
        GTEST_SKIP() << "mbpoll is not installed";
    for (const int address : {1, 30}) {
        const QJsonObject& row = rows[address];
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("mbpoll")),
                QStringList{"-m",        "rtu",
                            "-b",        QString::number(row["baud"].toInt()),
                            "-P",        row["parity"].toString(),
                            "-d",        "8",
                            "-s",        "1",
                            "-a",        QString::number(address),
                            "-t",        "4",
                            "-r",        "33",
                            "-0",        "-1",
                            "-o",        "1",
                            sim_->link()});
        const Ran m = Finish(p, 20000);
        EXPECT_EQ(m.code, 0) << m.out.toStdString();
        // Register 0x0021, the random ID the survey listed.
        EXPECT_TRUE(m.out.contains(QStringLiteral("[33]: \t%1").arg(row["id"].toInt())))
            << address << ": " << m.out.toStdString();
    }
}

// The refusal outside the window is tested in virtual time (cli_commands_test); here the
// module has just been started, so the window is what the power command opens again.
TEST_F(CliOnPty, ResetAfterPowerUp) {
    Ran r;
    QProcess p;
    Start(p, {"reset", "COM1", "--wait", "30"});
    p.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(p.waitForReadyRead(10000));
    p.setReadChannel(QProcess::StandardOutput);
    sim_->send(QStringLiteral("power"));
    r = Finish(p);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "reset: the module now uses 9600 baud, 8N1, station address 1\n");
    // Broadcast: the module's address is not known.
    EXPECT_TRUE(sim_->waitFor("RX 00 06 01 09 5A A5"));
}

// The port by its device path, with no [Ports] entry that names it; and the version.
TEST_F(CliOnPty, PortByDevicePathAndVersion) {
    ListAsCom1(QStringLiteral("/dev/null/none"));
    Ran r = cli({"read", sim_->link(), "station-address"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "station-address = 1\n");
    r = cli({"read", home_.filePath(QStringLiteral("no-such-device"))});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.endsWith(": cannot open: no such device\n")) << r.err.toStdString();
    r = cli({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith("tqm8lk-cli ")) << r.out.toStdString();
}

TEST_F(CliOnPty, ProvisionsThreeModulesInARowOneFailing) {
    QProcess p;
    // The simulator answers at once: a ceiling of 300 ms keeps each silent look at the line
    // short (the listen after the last rate waits the ceiling).
    Start(p, {"provision", "COM1", "--count", "3", "--timeout", "300", "--set", "baud-rate=19200",
              "--set", "offset=0.3", "--set", "led-mode=off"});
    const auto rowsSoFar = [&p](int n, QString& out) {
        for (int i = 0; i < 200 && out.count('\n') < n; ++i) {
            p.waitForReadyRead(300);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out.count('\n') >= n;
    };
    // The module is taken off; the next goes on once the CLI has found the line silent: its
    // probes went unanswered in two passes over the rates (one to see the silence, one while it
    // waits for the next module).
    const auto swap = [this](const QString& next) {
        sim_->send(QStringLiteral("remove"));
        for (int pass = 0; pass < 2; ++pass) {
            const int from = sim_->outputSize();
            if (!sim_->waitFor(QStringLiteral("(silent fault)"), 30000, from))
                return false;
        }
        sim_->send(next);
        return true;
    };
    QString out;
    ASSERT_TRUE(rowsSoFar(2, out)) << out.toStdString();
    ASSERT_TRUE(swap(QStringLiteral("next forget offset"))) << sim_->output().toStdString();
    ASSERT_TRUE(rowsSoFar(3, out)) << out.toStdString();
    ASSERT_TRUE(swap(QStringLiteral("next"))) << sim_->output().toStdString();
    Ran r = Finish(p, 120000);
    out += r.out;
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    const QStringList rows = out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4) << out.toStdString();
    EXPECT_EQ(rows[0], "time,port,id,offset,baud-rate,led-mode,temperature,result,reason");
    EXPECT_TRUE(rows[1].endsWith(",pass,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(",fail,\"offset: wrote 0.3 °C, read back 0 °C\""))
        << rows[2].toStdString();
    EXPECT_TRUE(rows[3].endsWith(",pass,")) << rows[3].toStdString();
    EXPECT_EQ(rows[1].split(',').mid(1, 5),
              (QStringList{"COM1", rows[1].split(',')[2], "0.3", "19200", "off"}));
    EXPECT_TRUE(r.err.contains("failed: offset: wrote 0.3 °C, read back 0 °C"))
        << r.err.toStdString();
}

}  // namespace
}  // namespace tqm::testing
