// Every write of a setting from the window's parameter groups leaves one record: the register's
// value before (as the window last read it) and after, the module's id, the port, the station
// and operator of the settings, its times and outcome.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <memory>
#include <vector>

#include "groups_world.h"
#include "module/registers.h"
#include "module/request.h"
#include "records/operation_record.h"
#include "support/full_disk.h"
#include "window/group_tables.h"

namespace tqm::testing {
namespace {

struct CollectingSink : RecordSink {
    std::vector<OperationRecord> records;
    QString Record(const OperationRecord& r) override {
        records.push_back(r);
        return {};
    }
};

struct RecordsWorld : GroupsWorld {
    CollectingSink sink;
    const QDateTime epoch{QDate(2026, 12, 14), QTime(9, 0), QTimeZone(8 * 3600)};

    explicit RecordsWorld(bool withSink = true) {
        settings.SaveSetting(QStringLiteral("Records"), QStringLiteral("Station"),
                             QStringLiteral("line-2"));
        settings.SaveSetting(QStringLiteral("Records"), QStringLiteral("Operator"),
                             QStringLiteral("王工"));
        start();
        if (withSink)
            window->setRecordSink(&sink, [this] { return at(sched.now()); });
        form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
    }
    QDateTime at(std::uint64_t ms) const { return epoch.addMSecs(qint64(ms)); }
    // The module echoes the write that is on the line.
    void echo() { reply(port.written.back()); }
    // A write of the window first reads the station's id and the register; station 1 answers
    // each as a module does, as soon as it has heard it (the exchange learns the station's
    // turnaround from the first answers and gives the next read no more than that).
    void answerReads(std::uint16_t id, std::uint16_t value) {
        for (const std::uint16_t v : {id, value}) {
            const std::size_t asked = port.written.size();
            port.arriveFrom(
                sched.now() + kRequestOnWireMs,
                WithCrc({0x01, 0x03, 0x02, std::uint8_t(v >> 8), std::uint8_t(v & 0xFF)}));
            for (int ms = 0; ms < 200 && port.written.size() == asked; ++ms)
                sched.advance(1);
        }
    }
};

TEST(SettingWriteRecords, AWriteKeepsBeforeAfterIdPortAndWhose) {
    RecordsWorld w;
    w.press("Command29");
    w.reply(WithCrc({0x01, 0x03, 0x02, 0x2B, 0xD4}));
    w.press("Command2");
    w.reply(WithCrc({0x01, 0x03, 0x02, 0xFF, 0xFC}));
    ASSERT_EQ(w.form().text(QStringLiteral("just1")), QStringLiteral("-0.4"));
    EXPECT_TRUE(w.sink.records.empty());  // reads leave none

    w.form().UserTyped(QStringLiteral("just1"), QStringLiteral("0.5"));
    const std::uint64_t pressed = w.sched.now();
    // Before the write: the id and the register, read from the station written to.
    EXPECT_EQ(w.press("Command3"), Frame(ReadRequest(1, reg::kRandomId)));
    w.answerReads(0x2BD4, 0xFFFC);
    w.echo();
    ASSERT_EQ(w.sink.records.size(), 1u);
    const OperationRecord& r = w.sink.records[0];
    EXPECT_FALSE(r.id.isEmpty());
    EXPECT_EQ(r.kind, OperationKind::SettingWrite);
    EXPECT_EQ(r.moduleId, ModuleId(0x2BD4));
    EXPECT_EQ(r.identity, (QJsonObject{{"station-address", 1}}));
    EXPECT_EQ(r.port, QStringLiteral("COM1"));
    EXPECT_EQ(r.station, QStringLiteral("line-2"));
    EXPECT_EQ(r.operatorName, QStringLiteral("王工"));
    EXPECT_EQ(r.started, w.at(pressed));
    // The echo is complete once the 8 bytes are in, after the request's own wire time.
    EXPECT_GT(r.ended, r.started.addMSecs(15));
    EXPECT_LE(r.ended, w.at(w.sched.now()));
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.reason, QString());
    EXPECT_EQ(r.settingsBefore, (QJsonObject{{"offset", -0.4}}));
    EXPECT_EQ(r.settingsAfter, (QJsonObject{{"offset", 0.5}}));
    EXPECT_EQ(r.measurements, (QJsonArray{QJsonObject{{"register", "offset"}, {"written", 0.5}}}));

    // The next write's "before" is what the module took last.
    w.form().UserTyped(QStringLiteral("just1"), QStringLiteral("1.2"));
    w.press("Command3");
    w.answerReads(0x2BD4, 5);
    w.echo();
    ASSERT_EQ(w.sink.records.size(), 2u);
    EXPECT_EQ(w.sink.records[1].settingsBefore, (QJsonObject{{"offset", 0.5}}));
    EXPECT_EQ(w.sink.records[1].settingsAfter, (QJsonObject{{"offset", 1.2}}));
    EXPECT_NE(w.sink.records[1].id, w.sink.records[0].id);
}

// The window's own store (its settings' [Records] file) on a disk that is full when 设置 is
// pressed: the module takes the value, and the window says the record was not kept and why.
TEST(SettingWriteRecords, AFullDiskIsSaidWhenTheRecordCannotBeKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("records.sqlite"));
    RecordsWorld w(false);
    w.settings.SaveSetting(QStringLiteral("Records"), QStringLiteral("File"), file);
    w.main->KeepRecords();
    ASSERT_NE(w.main->records(), nullptr);
    ASSERT_EQ(w.main->records()->lastError(), QString());
    {
        // No file may reach 1 KiB: less than any write of the records file needs.
        FullDisk full(1024);
        ASSERT_TRUE(full.ok());
        w.form().UserTyped(QStringLiteral("just1"), QStringLiteral("0.5"));
        w.press("Command3");
        w.answerReads(0x2BD4, 0xFFFC);
        w.echo();
        w.sched.advance(300);
    }
    EXPECT_EQ(w.form().text(QStringLiteral("just1")), QStringLiteral("0.5"));
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_TRUE(w.dialogs.shown[0].text.startsWith(QStringLiteral("记录未能保存: ") + file))
        << w.dialogs.shown[0].text.toStdString();
    const auto kept = w.main->records()->Query({});
    ASSERT_TRUE(kept) << w.main->records()->lastError().toStdString();
    EXPECT_TRUE(kept->empty());
}

// With a server in the settings the window's file is only a queue: on a full disk the record
// goes to the sender's thread to be sent straight to the server, and the window says it is
// not kept only once that has failed too (here no server listens at the socket folder).
TEST(SettingWriteRecords, AFullDiskWithAServerIsSaidOnceTheServerFailsToo) {
    // The sender answers across threads: this test turns an event loop of its own.
    static int argc = 1;
    static char name[] = "window_records_tests";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr)
        app = std::make_unique<QCoreApplication>(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("queue.sqlite"));
    RecordsWorld w(false);
    w.settings.SaveSetting(QStringLiteral("Records"), QStringLiteral("File"), file);
    w.settings.SaveSetting(QStringLiteral("Records"), QStringLiteral("Server"),
                           dir.filePath(QStringLiteral("no-server")));
    w.main->KeepRecords();
    ASSERT_NE(w.main->sender(), nullptr);
    {
        FullDisk full(1024);
        ASSERT_TRUE(full.ok());
        w.form().UserTyped(QStringLiteral("just1"), QStringLiteral("0.5"));
        w.press("Command3");
        w.answerReads(0x2BD4, 0xFFFC);
        w.echo();
        w.sched.advance(300);
        EXPECT_TRUE(w.dialogs.shown.empty()) << "said before the sender has tried";
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!w.dialogs.shown.empty())
                loop.quit();
        });
        poll.start(10);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(10000);
        loop.exec();
    }
    EXPECT_EQ(w.form().text(QStringLiteral("just1")), QStringLiteral("0.5"));
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_TRUE(w.dialogs.shown[0].text.startsWith(QStringLiteral("记录未能保存: ") + file))
        << w.dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(w.dialogs.shown[0].text.contains(QStringLiteral("; records server ")))
        << w.dialogs.shown[0].text.toStdString();
    w.main.reset();
}

TEST(SettingWriteRecords, AFailedWriteSaysWhyAndClaimsNoAfter) {
    struct Case {
        const char* name;
        Bytes answer;  // empty: none
        const char* why;
    };
    const Case cases[] = {
        {"silent", {}, "no reply"},
        {"refused", WithCrc({0x01, 0x86, 0x03}), "illegal data value"},
    };
    for (const Case& c : cases) {
        RecordsWorld w;
        w.form().UserTyped(QStringLiteral("zhsj"), QStringLiteral("600"));
        w.press("Command16");
        if (!c.answer.empty()) {
            w.answerReads(0x2BD4, 3);
            w.reply(c.answer);
        }
        w.sched.advance(5000);
        ASSERT_EQ(w.sink.records.size(), 1u) << c.name;
        const OperationRecord& r = w.sink.records[0];
        EXPECT_FALSE(r.passed) << c.name;
        EXPECT_EQ(r.reason, QString::fromLatin1(c.why)) << c.name;
        // What the module held, when it answered the read before the write.
        const QJsonObject held = c.answer.empty() ? QJsonObject() : QJsonObject{{"update-time", 3}};
        EXPECT_EQ(r.settingsBefore, held) << c.name;
        EXPECT_TRUE(r.settingsAfter.isEmpty()) << c.name;
        EXPECT_EQ(r.measurements,
                  (QJsonArray{QJsonObject{{"register", "update-time"}, {"written", 600}}}))
            << c.name;
        EXPECT_EQ(r.moduleId, c.answer.empty() ? ModuleId() : ModuleId(0x2BD4)) << c.name;
    }
}

TEST(SettingWriteRecords, EverySetButtonLeavesOneAndNothingElseDoes) {
    // Each button of the groups with what it needs to send.
    struct Case {
        const char* button;
        const char* control;  // a box to fill or a list to pick from; none for fixed writes
        int pick;             // -1: type "3" into the box
        const char* reg;      // the record's register; nullptr: no record
        QJsonValue written;
    };
    const Case cases[] = {
        {"Command21", "fhGPRSaddr", -1, "station-address", 3},
        {"Command6", "bt", 5, "baud-rate", 9600},
        {"Command60", "usart_PS", 1, "parity", "odd"},
        {"Command64", "usart_stop", 1, "stop-bits", 2},
        {"Command3", "just1", -1, "offset", 3},
        {"Command16", "zhsj", -1, "update-time", 3},
        {"Command27", "SNEDTIME", -1, "interval", 3},
        {"Command10", "LEDMS", 1, "led-mode", QJsonValue()},
        {"Command17", "sensor_TYPE", 1, "sensor-type", QJsonValue()},
        {"Command25", "protocol", 1, "protocol", QJsonValue()},
        {"Command13", nullptr, 0, "led-switch", QJsonValue()},
        {"Command14", nullptr, 0, "led-switch", QJsonValue()},
        {"Command32", nullptr, 0, "auto-send", QJsonValue()},
        {"Command31", nullptr, 0, "auto-send", QJsonValue()},
        {"Command61", nullptr, 0, nullptr, QJsonValue()},  // reset: no setting
        {"Command38", nullptr, 0, nullptr, QJsonValue()},  // restart: no setting
        {"Command8", nullptr, 0, nullptr, QJsonValue()},   // reads
        {"Command2", nullptr, 0, nullptr, QJsonValue()},
    };
    std::size_t writes = 0;
    for (const ButtonRow& row : GroupButtons())
        writes += row.request.sends && row.request.function == kWriteSingle ? 1 : 0;
    EXPECT_EQ(writes, 16u);  // the 14 with a record above, reset and restart

    for (const Case& c : cases) {
        RecordsWorld w;
        if (c.control != nullptr && c.pick < 0)
            w.form().UserTyped(QString::fromLatin1(c.control), QStringLiteral("3"));
        else if (c.control != nullptr)
            w.form().UserPicked(QString::fromLatin1(c.control), c.pick);
        ASSERT_FALSE(w.press(c.button).empty()) << c.button;
        if (c.reg != nullptr)
            w.answerReads(0x2BD4, 0);
        w.echo();
        w.sched.advance(2000);
        if (c.reg == nullptr) {
            EXPECT_TRUE(w.sink.records.empty()) << c.button;
            continue;
        }
        ASSERT_EQ(w.sink.records.size(), 1u) << c.button;
        const QJsonObject m = w.sink.records[0].measurements.at(0).toObject();
        EXPECT_EQ(m.value("register").toString(), QLatin1String(c.reg)) << c.button;
        if (!c.written.isNull()) {
            EXPECT_EQ(m.value("written"), c.written) << c.button;
        }
        EXPECT_EQ(w.sink.records[0].settingsAfter.value(QLatin1String(c.reg)), m.value("written"))
            << c.button;
    }
}

}  // namespace
}  // namespace tqm::testing
