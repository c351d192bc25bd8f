// The profile file: what it holds read back as written, and every way a file is refused.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "module/registers.h"
#include "profile/profile.h"
#include "profile/profile_engine.h"

namespace tqm::testing {
namespace {

// Settings are given as raw register words: -13 is stored as FFF3 and means -1.3 °C, and list
// registers hold positions, so stop bits 1 selects two stop bits. Several values sit at the edge
// of their range, such as interval 0 and address 247.
TEST(ProfileFormat, EverySettingReadsBackAsWritten) {
    Profile p;
    p.Set(RegisterAt(reg::kOffset), static_cast<std::uint16_t>(-13));
    p.Set(RegisterAt(reg::kBaud), 11);
    p.Set(RegisterAt(reg::kParity), 2);
    p.Set(RegisterAt(reg::kStopBits), 1);
    p.Set(RegisterAt(reg::kUpdateTime), 600);
    p.Set(RegisterAt(reg::kInterval), 0);
    p.Set(RegisterAt(reg::kAddress), 247);
    p.Set(RegisterAt(reg::kFlashMode), 2);
    p.Set(RegisterAt(reg::kSensorType), 3);
    p.Set(RegisterAt(reg::kLedSwitch), 0);
    p.Set(RegisterAt(reg::kAutoSend), 1);
    p.Set(RegisterAt(reg::kProtocol), 1);
    // A register that becomes writable without being set above fails here, so the round trip
    // cannot quietly skip it.
    ASSERT_EQ(p.settings.size(), ProfileRegisters().size()) << "every writable register";
    p.source.insert("id", 4660);
    const QByteArray text = ProfileText(p);
    const ProfileRead back = ReadProfile(text);
    // Must be fatal, because the profile is dereferenced from here on.
    ASSERT_TRUE(back.profile) << back.refusals.join('\n').toStdString();
    EXPECT_EQ(back.profile->settings, p.settings);
    EXPECT_EQ(back.profile->source, p.source);
    // What the file shows: the units and list entries a user reads.
    const QJsonObject s = QJsonDocument::fromJson(text).object()["settings"].toObject();
    // List entries are written as text, even numeric ones such as "115200", while plain numbers
    // stay JSON numbers. Positions do not appear in the file.
    EXPECT_DOUBLE_EQ(s["offset"].toDouble(), -1.3);
    EXPECT_EQ(s["baud-rate"], "115200");
    EXPECT_EQ(s["parity"], "even");
    EXPECT_EQ(s["sensor-type"], "SHT40");
    EXPECT_EQ(s["station-address"], 247);
}

TEST(ProfileFormat, ListEntriesAsNumbersAndPartialProfiles) {
    // A number for a list register means the entry and not its position: 19200 becomes 6 and two
    // stop bits become 1. "Update time" finds update-time, as names are matched loosely here too.
    const ProfileRead r = ReadProfile(R"({"format":"tqm8lk-profile","version":1,
        "settings":{"baud-rate":19200,"stop-bits":2,"Update time":5}})");
    ASSERT_TRUE(r.profile) << r.refusals.join('\n').toStdString();
    ASSERT_EQ(r.profile->settings.size(), 3u);
    EXPECT_EQ(r.profile->Find(RegisterAt(reg::kBaud))->value, 6);
    EXPECT_EQ(r.profile->Find(RegisterAt(reg::kStopBits))->value, 1);
    EXPECT_EQ(r.profile->Find(RegisterAt(reg::kUpdateTime))->value, 5);
    // A setting the file leaves out stays absent instead of taking a default, so callers of Find
    // must be ready for null.
    EXPECT_EQ(r.profile->Find(RegisterAt(reg::kOffset)), nullptr);
}

TEST(ProfileFormat, RefusalsNameEveryReason) {
    struct Row {
        const char* text;
        const char* refusal;
    };
    // Each text has exactly one thing wrong with it. An empty "settings" object is not a reason by
    // itself, as the row with an unknown member shows by giving a single refusal. Limits are
    // tested just outside the range: 12.8 would be raw 128, one above 127, and address 248 is one
    // above 247. "interval" and "Interval" name the same register, so the pair counts as given
    // twice.
    const Row rows[] = {
        {"{", "not JSON: "},
        {"[1]", "not a profile: the text is no JSON object"},
        {R"({"version":1,"settings":{}})", "not a profile: \"format\" is not \"tqm8lk-profile\""},
        {R"({"format":"tqm8lk-profile","version":2,"settings":{}})",
         "\"version\": this tool reads version 1"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{},"colour":1})",
         "unknown member \"colour\""},
        {R"({"format":"tqm8lk-profile","version":1})", "\"settings\" is missing or not an object"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"colour":1}})",
         "colour: unknown register"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"restart":1}})",
         "restart: unknown register"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"id":5}})", "id: read only"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"temperature":25}})",
         "temperature: read only"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"offset":12.8}})",
         "offset: 12.8 is outside -12.8 ... 12.7"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"update-time":0}})",
         "update-time: 0 is outside 1 ... 65535"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"station-address":248}})",
         "station-address: 248 is outside 1 ... 247"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"baud-rate":43000}})",
         "baud-rate: 43000 is not supported by the module"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"parity":"mark"}})",
         "parity: 'mark' is not one of: none, odd, even"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"auto-send":true}})",
         "auto-send: not a number or a text"},
        {R"({"format":"tqm8lk-profile","version":1,"settings":{"interval":1,"Interval":2}})",
         "interval: given twice"},
    };
    for (const Row& row : rows) {
        const ProfileRead r = ReadProfile(row.text);
        EXPECT_FALSE(r.profile) << row.text;
        // Exactly one refusal is required, so a fault that sets off further messages fails too;
        // the assertion also protects the access to the first entry below.
        ASSERT_EQ(r.refusals.size(), 1) << row.text << "\n" << r.refusals.join('\n').toStdString();
        // Only the beginning is compared, because after "not JSON: " the parser's own wording
        // follows.
        EXPECT_TRUE(r.refusals[0].startsWith(QString::fromUtf8(row.refusal)))
            << row.text << "\n"
            << r.refusals[0].toStdString();
    }
}

// Reading goes on after a refusal: the offset out of range, the read-only id and the unknown
// colour are reported together, so a user can mend the file in one go. The parity is valid and
// adds nothing, yet no partial profile is returned for it.
TEST(ProfileFormat, EveryRefusalOfOneFileAtOnce) {
    const ProfileRead r = ReadProfile(R"({"format":"tqm8lk-profile","version":1,
        "settings":{"offset":20,"id":1,"colour":"red","parity":"odd"}})");
    EXPECT_FALSE(r.profile);
    EXPECT_EQ(r.refusals.size(), 3) << r.refusals.join('\n').toStdString();
}

}  // namespace
}  // namespace tqm::testing
