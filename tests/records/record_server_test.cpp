// Records sent to a PostgreSQL server of the test's own: two stations' records land in it, and
// with the server stopped mid-run every record waits in its station's file and arrives once
// the server is back, none twice.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include "cli/records_on_demand.h"
#include "records/record_json.h"
#include "records/record_store.h"
#include "records/records_sender.h"
#include "tests/records/private_postgres.h"
#include "tests/records/record_samples.h"
#include "tests/support/full_disk.h"

namespace tqm::test {
namespace {

// One server serves the whole suite and its table keeps its rows from test to test. Each test
// therefore uses ids, a module and a day of its own (the 5th, 20th, 21st and 22nd), and its
// queries filter on these. A new test needs values not used yet.
class RecordServerTest : public ::testing::Test {
  protected:
    // Leaves one of three states: skip_ set and no server, failed_ set beside a server that did
    // not come up, or a server ready for use. The outcome is kept in these pointers for SetUp to
    // report in each test.
    static void SetUpTestSuite() {
        const QString missing = PrivatePostgres::Missing();
        if (!missing.isEmpty()) {
            skip_ = new QString(missing);
            return;
        }
        // The process id in the folder name keeps two runs at the same time apart, sockets
        // included.
        server_ = new PrivatePostgres(
            QStringLiteral(TQM8LK_TEST_POSTGRES_ROOT "/records-%1").arg(::getpid()));
        if (!server_->Create())
            failed_ = new QString(server_->error());
    }
    static void TearDownTestSuite() {
        // Deleting the server stops it and removes its folder. After a skip the pointer is null
        // and the delete does nothing.
        delete server_;
        server_ = nullptr;
        delete skip_;
        skip_ = nullptr;
        delete failed_;
        failed_ = nullptr;
    }
    void SetUp() override {
        if (skip_ != nullptr)
            GTEST_SKIP() << skip_->toStdString();
        // The message is evaluated only when the assertion fails, so failed_ is not dereferenced
        // while it is null.
        ASSERT_EQ(failed_, nullptr) << failed_->toStdString();
        // A test that failed with the server stopped leaves it so.
        if (!server_->running()) {
            ASSERT_TRUE(server_->Start()) << server_->error().toStdString();
        }
    }

    // A station's store: its own waiting file, the shared server; no password anywhere here.
    RecordStoreConfig station(const QString& name) const {
        RecordStoreConfig c;
        c.localPath = dir_.filePath(name + QStringLiteral(".sqlite"));
        // libpq takes a host that begins with '/' as the folder of a Unix socket.
        c.serverHost = server_->socketFolder();
        c.serverPort = server_->port();
        c.database = server_->database();
        c.user = server_->user();
        return c;
    }

    // A failed query is reported with the store's error and then reads as an empty list, so the
    // caller's comparison still runs.
    static QStringList Ids(RecordStore& store, const RecordFilter& filter = {}) {
        QStringList ids;
        const auto found = store.Query(filter);
        EXPECT_TRUE(found) << store.lastError().toStdString();
        for (const OperationRecord& r : found.value_or(std::vector<OperationRecord>{}))
            ids << r.id;
        return ids;
    }

    // New for each test, so waiting files start empty although the server's table does not.
    QTemporaryDir dir_;
    static PrivatePostgres* server_;
    static QString* skip_;
    static QString* failed_;
};

PrivatePostgres* RecordServerTest::server_ = nullptr;
QString* RecordServerTest::skip_ = nullptr;
QString* RecordServerTest::failed_ = nullptr;

TEST_F(RecordServerTest, RecordsOfTwoStationsLandInTheServer) {
    RecordStore east(station(QStringLiteral("east")));
    RecordStore west(station(QStringLiteral("west")));
    const OperationRecord e1 = SampleRecord(QStringLiteral("two-e1"), QStringLiteral("A1"), At(5),
                                            true, OperationKind::Provision, QStringLiteral("east"));
    const OperationRecord w1 =
        SampleRecord(QStringLiteral("two-w1"), QStringLiteral("B2"), At(5, 11), false,
                     OperationKind::Calibration, QStringLiteral("west"));
    east.Record(e1);
    west.Record(w1);
    EXPECT_EQ(east.PendingCount(), 0) << east.lastError().toStdString();
    EXPECT_EQ(west.PendingCount(), 0) << west.lastError().toStdString();

    const QDate day(2026, 12, 5);
    RecordFilter thatDay;
    thatDay.from = day;
    thatDay.to = day;
    // Each station reads the other's.
    EXPECT_EQ(Ids(east, thatDay), (QStringList{"two-e1", "two-w1"}));
    const auto fromWest = west.Query(thatDay);
    ASSERT_TRUE(fromWest && fromWest->size() == 2u);
    EXPECT_EQ(RecordToJson(fromWest->at(0)), RecordToJson(e1));
    EXPECT_EQ(RecordToJson(fromWest->at(1)), RecordToJson(w1));
    RecordFilter failed;
    failed.passed = false;
    failed.moduleId = 0xB2;
    EXPECT_EQ(Ids(east, failed), QStringList{"two-w1"});
}

TEST_F(RecordServerTest, WithTheServerStoppedRecordsWaitAndArriveOnceAfter) {
    RecordStore east(station(QStringLiteral("east")));
    RecordStore west(station(QStringLiteral("west")));
    const QDate day(2026, 12, 20);
    // The first four letters of the id give the station, so "east-2" is recorded for "east". All
    // records fall on the 20th and differ in the hour.
    auto record = [&](RecordStore& store, const QString& id, int hour) {
        store.Record(SampleRecord(id, QStringLiteral("C3"), At(20, hour), true,
                                  OperationKind::SettingWrite, id.left(4)));
    };
    record(east, QStringLiteral("east-1"), 8);
    record(west, QStringLiteral("west-1"), 8);
    ASSERT_EQ(east.PendingCount() + west.PendingCount(), 0);

    ASSERT_TRUE(server_->Stop()) << server_->error().toStdString();
    record(east, QStringLiteral("east-2"), 9);
    record(west, QStringLiteral("west-2"), 9);
    record(east, QStringLiteral("east-3"), 10);
    // The first record of each station arrived before the stop, so only east-2 and east-3 wait
    // here, and west-2 in the other file.
    EXPECT_EQ(east.PendingCount(), 2);
    EXPECT_EQ(west.PendingCount(), 1);
    EXPECT_FALSE(east.Flush());
    EXPECT_TRUE(east.lastError().contains(server_->socketFolder()))
        << east.lastError().toStdString();
    // With its server away a store gives no result at all, rather than an answer made from its
    // waiting file alone.
    EXPECT_FALSE(east.Query({}));
    // A record sent again while it waits is kept once.
    record(east, QStringLiteral("east-3"), 10);
    EXPECT_EQ(east.PendingCount(), 2);

    ASSERT_TRUE(server_->Start()) << server_->error().toStdString();
    EXPECT_TRUE(east.Flush()) << east.lastError().toStdString();
    EXPECT_TRUE(west.Flush()) << west.lastError().toStdString();
    EXPECT_EQ(east.PendingCount() + west.PendingCount(), 0);
    RecordFilter thatDay;
    thatDay.from = day;
    thatDay.to = day;
    // Ordered by start and not by arrival: hours 8, 8, 9, 9, 10, with east ahead of west where the
    // hours are equal. East flushed both its records first, yet west-2 stands before east-3.
    EXPECT_EQ(Ids(west, thatDay), (QStringList{"east-1", "west-1", "east-2", "west-2", "east-3"}));
    // Sent twice (a station that never learnt the first send went through), stored once.
    EXPECT_EQ(west.Import(
                  {SampleRecord(QStringLiteral("east-2"), QStringLiteral("C3"), At(20, 9), true)}),
              0);
    // The copy imported above names another station and kind than the stored east-2, so the id
    // alone decides what counts as the same record.
    EXPECT_EQ(Ids(east, thatDay).size(), 5);
}

// The station's disk fills up: its waiting file cannot take a record, and the server, which
// can, gets it straight; the command line says so. With the server stopped as well the record
// is lost, and both reasons are said.
TEST_F(RecordServerTest, WithTheLocalDiskFullAReachableServerStillGetsTheRecord) {
    RecordStoreConfig c = station(QStringLiteral("full"));
    RecordStore store(c);
    ASSERT_TRUE(store.Open()) << store.lastError().toStdString();
    ASSERT_EQ(store.Record(SampleRecord(QStringLiteral("full-1"), QStringLiteral("C1"), At(7), true,
                                        OperationKind::Provision)),
              QString());
    QString said;
    QTextStream err(&said);
    RecordsOnDemand cli(c, err);
    QString lost;
    QString lostByCli;
    {
        // No file may reach 1 KiB: less than any write of the waiting file needs.
        tqm::testing::FullDisk full(1024);
        ASSERT_TRUE(full.ok());
        lost = store.Record(SampleRecord(QStringLiteral("full-2"), QStringLiteral("C1"), At(7),
                                         true, OperationKind::Provision));
        lostByCli = cli.Record(SampleRecord(QStringLiteral("full-3"), QStringLiteral("C1"), At(7),
                                            true, OperationKind::Provision));
    }
    EXPECT_EQ(lost, QString());
    EXPECT_TRUE(store.sentStraight());
    EXPECT_TRUE(store.lastError().startsWith(c.localPath)) << store.lastError().toStdString();
    EXPECT_EQ(lostByCli, QString());
    err.flush();
    EXPECT_TRUE(said.startsWith(QStringLiteral("tqm8lk-cli: records: ") + c.localPath))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("; the record was sent straight to the server ") +
                              c.serverHost + QLatin1Char('\n')))
        << said.toStdString();
    EXPECT_EQ(store.PendingCount(), 0);
    RecordFilter ours;
    ours.moduleId = 0xC1;
    EXPECT_EQ(Ids(store, ours), (QStringList{"full-1", "full-2", "full-3"}));

    ASSERT_TRUE(server_->Stop()) << server_->error().toStdString();
    {
        tqm::testing::FullDisk full(1024);
        ASSERT_TRUE(full.ok());
        lost = store.Record(SampleRecord(QStringLiteral("full-4"), QStringLiteral("C1"), At(7),
                                         true, OperationKind::Provision));
    }
    EXPECT_FALSE(store.sentStraight());
    EXPECT_TRUE(lost.startsWith(c.localPath)) << lost.toStdString();
    EXPECT_TRUE(lost.contains(QStringLiteral("; records server ") + c.serverHost))
        << lost.toStdString();
    ASSERT_TRUE(server_->Start()) << server_->error().toStdString();
}

// The window's store only queues (its sender's thread talks to the server): on a full disk it
// does not reach for the server on the window's thread, and says the record is not kept.
TEST_F(RecordServerTest, TheWindowsStoreOnAFullDiskNeverTalksToTheServerItself) {
    RecordStoreConfig c = station(QStringLiteral("window"));
    c.sendsOnRecord = false;
    RecordStore store(c);
    ASSERT_TRUE(store.Open()) << store.lastError().toStdString();
    QString lost;
    {
        tqm::testing::FullDisk full(1024);
        ASSERT_TRUE(full.ok());
        lost = store.Record(SampleRecord(QStringLiteral("window-1"), QStringLiteral("C2"), At(7),
                                         true, OperationKind::Provision));
    }
    EXPECT_TRUE(lost.startsWith(c.localPath)) << lost.toStdString();
    EXPECT_FALSE(store.sentStraight());
    RecordFilter ours;
    ours.moduleId = 0xC2;
    EXPECT_EQ(Ids(store, ours), QStringList{});
}

// The window's way on a full disk: its store cannot queue the record, the sender's thread
// sends it straight to the server and says so; with no server to take it either, RecordLost
// says why.
TEST_F(RecordServerTest, TheWindowsSenderSendsARecordStraightWhenTheDiskIsFull) {
    RecordStoreConfig config = station(QStringLiteral("straight"));
    RecordStore store(config);  // the sender's store may talk to the server
    ASSERT_TRUE(store.Open()) << store.lastError().toStdString();
    RecordsSender sender(config);
    QStringList lost;
    QObject::connect(&sender, &RecordsSender::RecordLost,
                     [&lost](const QString& why) { lost << why; });
    const auto sendStraight = [&sender](const OperationRecord& r) {
        QEventLoop loop;
        QObject::connect(&sender, &RecordsSender::Changed, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(10000);
        sender.SendStraight(r);
        loop.exec();
    };
    {
        tqm::testing::FullDisk full(1024);
        ASSERT_TRUE(full.ok());
        sendStraight(SampleRecord(QStringLiteral("straight-1"), QStringLiteral("D7"), At(7), true,
                                  OperationKind::SettingWrite));
    }
    EXPECT_EQ(lost, QStringList{});
    EXPECT_TRUE(sender.state().lastError.endsWith(
        QStringLiteral("; the record was sent straight to the server")))
        << sender.state().lastError.toStdString();
    EXPECT_TRUE(sender.state().lastError.startsWith(config.localPath))
        << sender.state().lastError.toStdString();
    RecordFilter ours;
    ours.moduleId = 0xD7;
    EXPECT_EQ(Ids(store, ours), QStringList{"straight-1"});

    ASSERT_TRUE(server_->Stop()) << server_->error().toStdString();
    {
        tqm::testing::FullDisk full(1024);
        ASSERT_TRUE(full.ok());
        sendStraight(SampleRecord(QStringLiteral("straight-2"), QStringLiteral("D7"), At(7), true,
                                  OperationKind::SettingWrite));
    }
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(lost[0].startsWith(config.localPath)) << lost[0].toStdString();
    EXPECT_TRUE(lost[0].contains(QStringLiteral("; records server "))) << lost[0].toStdString();
    ASSERT_TRUE(server_->Start()) << server_->error().toStdString();
}

TEST_F(RecordServerTest, ARecordTheServerAlreadyHasIsStoredOnce) {
    RecordStore east(station(QStringLiteral("east")));
    const OperationRecord r =
        SampleRecord(QStringLiteral("once-1"), QStringLiteral("D4"), At(21), false);
    east.Record(r);
    east.Record(r);
    RecordStore west(station(QStringLiteral("west")));
    west.Record(r);
    EXPECT_EQ(west.Import({r, r}), 0);
    RecordFilter module;
    module.moduleId = 0xD4;
    EXPECT_EQ(Ids(west, module), QStringList{"once-1"});
}

TEST_F(RecordServerTest, OnceTheTableIsMadeAStationNeedsOnlyToReadAndInsert) {
    {
        // The owner's first use makes the table.
        RecordStore owner(station(QStringLiteral("owner")));
        owner.Record(SampleRecord(QStringLiteral("grant-1"), QStringLiteral("E5"), At(22), true));
        ASSERT_EQ(owner.PendingCount(), 0) << owner.lastError().toStdString();
    }
    ASSERT_TRUE(server_->AddUser(QStringLiteral("station_user"), QStringLiteral("pw-station")) &&
                server_->Sql({QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
                              QStringLiteral("GRANT SELECT, INSERT ON records TO station_user")}))
        << server_->error().toStdString();
    RecordStoreConfig config = station(QStringLiteral("limited"));
    config.user = QStringLiteral("station_user");
    RecordStore limited(config);
    limited.Record(
        SampleRecord(QStringLiteral("grant-2"), QStringLiteral("E5"), At(22, 11), false));
    EXPECT_EQ(limited.PendingCount(), 0) << limited.lastError().toStdString();
    RecordFilter module;
    module.moduleId = 0xE5;
    EXPECT_EQ(Ids(limited, module), (QStringList{"grant-1", "grant-2"}));
}

TEST_F(RecordServerTest, ImportWorksWithNothingWaitingLocally) {
    RecordStore fresh(station(QStringLiteral("fresh")));
    ASSERT_EQ(fresh.PendingCount(), 0);
    EXPECT_EQ(
        fresh.Import({SampleRecord(QStringLiteral("imp-1"), QStringLiteral("F6"), At(23), true)}),
        1)
        << fresh.lastError().toStdString();
    RecordFilter module;
    module.moduleId = 0xF6;
    EXPECT_EQ(Ids(fresh, module), QStringList{"imp-1"});
}

// The server's processes stopped (SIGSTOP) as a frozen machine would: the record is kept
// locally within the connection's time-out, and arrives once the server runs again.
TEST_F(RecordServerTest, AFrozenServerDelaysARecordBoundedlyAndLosesNone) {
    QFile pidFile(QStringLiteral(TQM8LK_TEST_POSTGRES_ROOT "/records-%1/data/postmaster.pid")
                      .arg(::getpid()));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
    ASSERT_GT(postmaster, 0);
    RecordStoreConfig config = station(QStringLiteral("frozen"));
    config.connectTimeoutS = 2;
    RecordStore store(config);
    ASSERT_EQ(::kill(postmaster, SIGSTOP), 0);
    QElapsedTimer took;
    took.start();
    const QString lost =
        store.Record(SampleRecord(QStringLiteral("frozen-1"), QStringLiteral("A7"), At(24), true));
    const qint64 ms = took.elapsed();
    ::kill(postmaster, SIGCONT);
    EXPECT_TRUE(lost.isEmpty()) << lost.toStdString();  // kept: it waits in the local file
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_LT(ms, 6000);
    EXPECT_EQ(store.PendingCount(), 1);
    EXPECT_TRUE(store.Flush()) << store.lastError().toStdString();
    EXPECT_EQ(store.PendingCount(), 0);
    RecordFilter module;
    module.moduleId = 0xA7;
    EXPECT_EQ(Ids(store, module), QStringList{"frozen-1"});
}

// The window's way: a record is only queued on the asking thread, and the sender's thread
// talks to the server. With the server frozen the asking thread's event loop keeps turning
// (a 10 ms timer fires all along); the record waits and goes once the server runs again.
TEST_F(RecordServerTest, SendingToAFrozenServerLeavesTheEventLoopTurning) {
    QFile pidFile(QStringLiteral(TQM8LK_TEST_POSTGRES_ROOT "/records-%1/data/postmaster.pid")
                      .arg(::getpid()));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
    ASSERT_GT(postmaster, 0);
    RecordStoreConfig config = station(QStringLiteral("window"));
    config.connectTimeoutS = 2;
    config.sendsOnRecord = false;
    RecordStore store(config);
    RecordsSender sender(config);

    ASSERT_EQ(::kill(postmaster, SIGSTOP), 0);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(
        store.Record(SampleRecord(QStringLiteral("loop-1"), QStringLiteral("B8"), At(25), true)),
        QString());
    EXPECT_LT(took.elapsed(), 1000);  // queued only

    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    QEventLoop loop;
    QObject::connect(&sender, &RecordsSender::Changed, &loop, [&] {
        if (!sender.state().sending)
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    took.restart();
    sender.Send();
    EXPECT_TRUE(sender.state().sending);
    loop.exec();
    const qint64 ms = took.elapsed();
    ::kill(postmaster, SIGCONT);
    EXPECT_FALSE(sender.state().sending) << "no answer within 10 s";
    EXPECT_FALSE(sender.state().lastError.isEmpty());
    EXPECT_EQ(sender.state().waiting, 1);
    EXPECT_GE(ms, 1500);  // the connection's own time-out ran out, on the sender's thread
    EXPECT_GT(ticks, int(ms / 10 / 2)) << ticks << " ticks in " << ms << " ms";

    sender.Send();
    loop.exec();
    EXPECT_EQ(sender.state().waiting, 0) << sender.state().lastError.toStdString();
    EXPECT_EQ(sender.state().sent, 1);
    EXPECT_TRUE(sender.state().lastError.isEmpty());
    RecordFilter module;
    module.moduleId = 0xB8;
    EXPECT_EQ(Ids(store, module), QStringList{"loop-1"});
}

}  // namespace
}  // namespace tqm::test
