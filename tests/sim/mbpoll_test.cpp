// mbpoll, a Modbus master nobody here wrote (libmodbus underneath), against the simulator.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "support/sim_process.h"

namespace tqm::testing {
namespace {

struct MbpollRun {
    int exitCode;
    QString out;
};

// Gives each test its own simulator process, so a register written in one test does not reach the
// next. Without the mbpoll program the skip leaves SetUp before sim_ exists, and the test body
// does not run.
class Mbpoll : public ::testing::Test {
  protected:
    void SetUp() override {
        exe_ = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        if (exe_.isEmpty())
            GTEST_SKIP() << "mbpoll is not installed";
        // The sensor error fixes the temperature register at -2048, so a test can expect an exact
        // value.
        sim_ = std::make_unique<SimProcess>(QStringList{"--sensor-error"});
        ASSERT_TRUE(sim_->started()) << sim_->output().toStdString();
    }
    // One poll at 9600 8N1, PDU addressing (register numbers from 0), 1 s time-out.
    // Values to write come after the device, behind "--" (they may be negative).
    MbpollRun mbpoll(const QStringList& args, const QStringList& values = {}) {
        QProcess p;
        // The tests search one text for both results and error messages, whichever stream they
        // were printed to.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe_, QStringList{"-m", "rtu", "-b", "9600", "-P", "none", "-d", "8", "-s", "1",
                                  "-0", "-1", "-o", "1"} +
                          args + QStringList{sim_->link()} +
                          (values.isEmpty() ? QStringList() : QStringList{"--"} + values));
        // Also false when the program could not start. After the kill, the second wait lets the
        // process end before p is destroyed, and -1 marks the run as failed.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QString::fromUtf8(p.readAll())};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
    }
    QString exe_;
    std::unique_ptr<SimProcess> sim_;
};

TEST_F(Mbpoll, ReadsHoldingRegistersAtAddress1) {
    const MbpollRun r = mbpoll({"-a", "1", "-t", "4", "-r", "0", "-c", "5"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    // 63488 is 0xF800, and 63488 - 65536 = -2048 as a signed value.
    EXPECT_TRUE(r.out.contains("[0]: \t63488 (-2048)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("[1]: \t1")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("[3]: \t5")) << r.out.toStdString();
    EXPECT_TRUE(sim_->waitFor("RX 01 03 00 00 00 05"));
}

TEST_F(Mbpoll, WritesARegisterAndReadsItBack) {
    const MbpollRun w = mbpoll({"-a", "1", "-t", "4", "-r", "15"}, {"600"});
    EXPECT_EQ(w.exitCode, 0) << w.out.toStdString();
    EXPECT_TRUE(w.out.contains("Written 1 references")) << w.out.toStdString();
    // Register 15 is 00 0F and 600 is 02 58, high byte first.
    EXPECT_TRUE(sim_->waitFor("RX 01 06 00 0F 02 58")) << "a single write is function 06";
    const MbpollRun r = mbpoll({"-a", "1", "-t", "4", "-r", "15"});
    EXPECT_TRUE(r.out.contains("[15]: \t600")) << r.out.toStdString();
    // 65521 is -15 in 16 bits (65521 - 65536), a negative value that has to survive the way there
    // and back.
    const MbpollRun o = mbpoll({"-a", "1", "-t", "4", "-r", "4"}, {"65521"});
    EXPECT_EQ(o.exitCode, 0) << o.out.toStdString();
    const MbpollRun t = mbpoll({"-a", "1", "-t", "4", "-r", "4"});
    EXPECT_TRUE(t.out.contains("[4]: \t65521 (-15)")) << t.out.toStdString();
}

TEST_F(Mbpoll, GetsExceptionRepliesItUnderstands) {
    // Register 5 does not exist, register 3 exists but refuses the value 8, and type 3 (input
    // registers) makes mbpoll send function 04, which the simulator does not offer. The three
    // requests bring out three different exception codes.
    const MbpollRun r = mbpoll({"-a", "1", "-t", "4", "-r", "5"});
    EXPECT_TRUE(r.out.contains("Illegal data address")) << r.out.toStdString();
    const MbpollRun v = mbpoll({"-a", "1", "-t", "4", "-r", "3"}, {"8"});
    EXPECT_TRUE(v.out.contains("Illegal data value")) << v.out.toStdString();
    const MbpollRun f = mbpoll({"-a", "1", "-t", "3", "-r", "0"});
    EXPECT_TRUE(f.out.contains("Illegal function")) << f.out.toStdString();
}

TEST_F(Mbpoll, OtherStationsGetNoAnswer) {
    const MbpollRun r = mbpoll({"-a", "2", "-t", "4", "-r", "0"});
    EXPECT_TRUE(r.out.contains("timed out")) << r.out.toStdString();
    // The time-out alone could also mean a dead line. The simulator's log shows that the request
    // arrived and was left unanswered on purpose.
    EXPECT_TRUE(sim_->waitFor("(for station 2)"));
}

}  // namespace
}  // namespace tqm::testing
