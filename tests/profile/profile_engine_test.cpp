// Dump, diff and apply on simulated modules in virtual time, over the command line's session.
#include <gtest/gtest.h>

#include "cli/session.h"
#include "collecting_sink.h"
#include "module/registers.h"
#include "profile/profile_engine.h"
#include "support/desk_module.h"
#include "tests/cli/cli_world.h"

namespace tqm::testing {
namespace {

// A module on COM1 and a session to it at 9600 baud, station 7.
struct Bench {
    // Member order matters: the module reference and the link are taken from the world, and the
    // session from the link. Each must be declared after what it uses, so that it is built later
    // and destroyed earlier.
    CliWorld w;
    ModuleModel& m;
    Link link{w.ports, w.lineClock};
    Session s{link, 7, 1000};
    CollectingSink sink;
    ApplyContext ctx;

    // The default module must answer at station 7 on a 9600 baud line, because the session above
    // and the link opened here are fixed to that. The open is checked with EXPECT because a fatal
    // gtest assertion cannot be used in a constructor.
    explicit Bench(const ModuleConfig& c = DeskModule()) : m(w.module(1, c)) {
        QString why;
        EXPECT_TRUE(link.Open(1, LineSettings{}, why)) << why.toStdString();
        ctx.port = QStringLiteral("COM1");
        ctx.station = QStringLiteral("bench 2");
        ctx.operatorName = QStringLiteral("Li");
    }
    // Reads the model directly instead of over the line, so it works whatever station the session
    // has and adds no frame to the port. The register must be one the module has, since the result
    // is dereferenced unchecked.
    std::uint16_t reg(std::uint16_t r) { return *m.ReadRegister(r, w.sched.now()); }
    // Write requests (function 06) that reached the line.
    int writes() const {
        // Counts from the start of the bench, not since the last call, so a test that applies
        // twice compares running totals. The size check keeps f[1] within the frame.
        int n = 0;
        for (const Bytes& f : w.ports.written(1))
            n += f.size() > 1 && f[1] == 0x06;
        return n;
    }
};

TEST(ProfileEngine, DumpReadsEveryWritableSetting) {
    Bench b;
    const DumpResult d = DumpModule(b.s);
    ASSERT_TRUE(d.profile) << d.end.why.toStdString();
    ASSERT_EQ(d.profile->settings.size(), ProfileRegisters().size());
    for (const ProfileSetting& s : d.profile->settings)
        EXPECT_EQ(s.value, b.reg(s.reg->address)) << s.reg->name;
    // The id is read-only, so it is kept as a note of where the profile came from and not among
    // the settings to apply.
    EXPECT_EQ(d.profile->source["id"].toInt(), b.reg(reg::kRandomId));
    EXPECT_EQ(b.writes(), 0);
}

TEST(ProfileEngine, DumpOfASilentModuleSaysWhy) {
    Bench b;
    b.m.Faults().silent = true;
    const DumpResult d = DumpModule(b.s);
    EXPECT_FALSE(d.profile);
    // The offset is the first setting read, and the dump gives up there with no partial profile.
    EXPECT_EQ(d.end.why, "offset: no reply");
    EXPECT_EQ(d.end.kind, OperationEnd::Kind::Failed);
}

TEST(ProfileEngine, DiffNamesWhatDiffersInTheUnitsShown) {
    Bench b;
    Profile p = *DumpModule(b.s).profile;
    EXPECT_TRUE(DiffModule(b.s, p).differences.empty());
    p.Set(RegisterAt(reg::kOffset), 15);
    p.Set(RegisterAt(reg::kBaud), 6);
    p.Set(RegisterAt(reg::kSensorType), 0);
    const DiffResult d = DiffModule(b.s, p);
    ASSERT_TRUE(d.end.passed());
    QStringList texts;
    for (const Difference& x : d.differences)
        texts << x.Text();
    // The list comparison is sensitive to order, so the order of the differences is checked too.
    // Raw values appear in the units shown: 15 becomes 1.5 °C, baud position 6 becomes 19200 and
    // sensor position 0 becomes DS18B20.
    EXPECT_EQ(texts, (QStringList{"offset: module -0.5 °C, profile 1.5 °C",
                                  "baud-rate: module 9600 baud, profile 19200 baud",
                                  "sensor-type: module SHT30, profile DS18B20"}));
    EXPECT_EQ(b.writes(), 0) << "a diff writes nothing";
}

TEST(ProfileEngine, ApplyWritesWhatDiffersVerifiesAndSaysWhatNeedsARestart) {
    Bench b;
    Profile p = *DumpModule(b.s).profile;
    p.Set(RegisterAt(reg::kOffset), 12);
    p.Set(RegisterAt(reg::kParity), 2);
    p.Set(RegisterAt(reg::kAddress), 9);  // the module answers from 9 at once
    const ApplyResult r = ApplyProfile(b.s, p, b.ctx, b.sink);
    ASSERT_TRUE(r.end.passed()) << r.end.why.toStdString();
    EXPECT_EQ(b.writes(), 3) << "only what differs";
    EXPECT_EQ(b.reg(reg::kOffset), 12);
    EXPECT_EQ(b.reg(reg::kParity), 2);
    EXPECT_EQ(b.m.Address(), 9);
    // The session has to follow the module to its new address; at station 7 nothing would answer
    // the read-back of that write or any later request.
    EXPECT_EQ(b.s.station(), 9);
    ASSERT_EQ(r.needRestart.size(), 1u);
    // Of the three settings written only parity has Effect::AtRestart; offset and station address
    // act at once. So the register already holds 2 while the module's line still has no parity.
    EXPECT_EQ(r.needRestart[0]->address, reg::kParity);
    EXPECT_EQ(b.m.Line().parity, ModuleParity::None) << "in force only after a restart";
    ASSERT_EQ(r.written.size(), 3u);
    // Once this write is accepted the module answers only from 9, so every other write has to be
    // done before it.
    EXPECT_EQ(r.written.back().reg->address, reg::kAddress) << "the station address last";

    ASSERT_EQ(b.sink.records.size(), 1u);
    const OperationRecord& rec = b.sink.records[0];
    EXPECT_EQ(rec.kind, OperationKind::ProfileApply);
    EXPECT_TRUE(rec.passed);
    EXPECT_EQ(rec.reason, "");
    EXPECT_EQ(rec.moduleId, ModuleId(b.reg(reg::kRandomId)));
    EXPECT_EQ(rec.port, "COM1");
    EXPECT_EQ(rec.station, "bench 2");
    EXPECT_EQ(rec.operatorName, "Li");
    // The identity describes the module as it was found, so it keeps station 7 although the module
    // is at 9 by now; the new address appears in settingsAfter.
    EXPECT_EQ(rec.identity["station-address"], 7);
    EXPECT_EQ(rec.identity["baud-rate"], 9600);  // a number, as in every record
    EXPECT_EQ(rec.identity["sensor-type"], "SHT30");
    EXPECT_DOUBLE_EQ(rec.settingsBefore["offset"].toDouble(), -0.5);
    EXPECT_DOUBLE_EQ(rec.settingsAfter["offset"].toDouble(), 1.2);
    EXPECT_EQ(rec.settingsBefore["parity"], "none");
    EXPECT_EQ(rec.settingsAfter["parity"], "even");
    EXPECT_EQ(rec.settingsAfter["station-address"], 9);
    EXPECT_FALSE(rec.id.isEmpty());
    EXPECT_TRUE(rec.started.isValid());
    EXPECT_LE(rec.started, rec.ended);

    // Applied again: nothing differs, nothing is written.
    ASSERT_TRUE(ApplyProfile(b.s, p, b.ctx, b.sink).end.passed());
    // Still the three writes of the first apply, because the count covers the whole bench.
    EXPECT_EQ(b.writes(), 3);
}

TEST(ProfileEngine, OneModulesProfileOnAnotherLeavesNoDifference) {
    Bench a;
    const Profile p = *DumpModule(a.s).profile;
    ModuleConfig other;  // the factory's values, station 1
    other.seed = 9;
    Bench b(other);
    // The bench's session starts at station 7, while this module is at 1 and would not answer the
    // first diff.
    b.s.setStation(1);
    EXPECT_FALSE(DiffModule(b.s, p).differences.empty());
    const ApplyResult r = ApplyProfile(b.s, p, b.ctx, b.sink);
    ASSERT_TRUE(r.end.passed()) << r.end.why.toStdString();
    // Reads through the session that the apply has moved from station 1 to 7, so this diff also
    // shows that the module can be reached at its new address.
    const DiffResult after = DiffModule(b.s, p);
    ASSERT_TRUE(after.end.passed()) << after.end.why.toStdString();
    EXPECT_TRUE(after.differences.empty());
    EXPECT_EQ(b.m.Address(), 7);
}

TEST(ProfileEngine, AFailedVerifyOrWriteFailsWithItsReason) {
    struct Row {
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*fault)(ModuleModel&);
        const char* reason;
    };
    // With its write forgotten the offset still holds -5 tenths, so the read-back gives -0.5 °C
    // against the 1.2 °C written. The "read: " prefix marks a failure in the reading that comes
    // before any write.
    const Row rows[] = {
        {[](ModuleModel& m) { m.Faults().forgetWrites = {reg::kOffset}; },
         "offset: wrote 1.2 °C, read back -0.5 °C"},
        {[](ModuleModel& m) { m.Faults().silent = true; }, "read: offset: no reply"},
        {[](ModuleModel& m) { m.Faults().badCrc = true; }, "read: offset: CRC error"},
    };
    for (const Row& row : rows) {
        Bench b;
        // Built by hand with two settings, so the bench needs no dump first. The offset is the one
        // the reasons name, as it is read and verified before the update time.
        Profile p;
        p.Set(RegisterAt(reg::kOffset), 12);
        p.Set(RegisterAt(reg::kUpdateTime), 3);
        row.fault(b.m);
        const ApplyResult r = ApplyProfile(b.s, p, b.ctx, b.sink);
        EXPECT_FALSE(r.end.passed()) << row.reason;
        EXPECT_EQ(r.end.why, row.reason);
        // A failed apply leaves exactly one record too, with the same reason that the caller gets.
        ASSERT_EQ(b.sink.records.size(), 1u);
        EXPECT_FALSE(b.sink.records[0].passed);
        EXPECT_EQ(b.sink.records[0].reason, row.reason);
    }
}

}  // namespace
}  // namespace tqm::testing
