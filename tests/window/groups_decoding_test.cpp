// How the replies to the groups' reads are shown.

#include <gtest/gtest.h>

#include "groups_world.h"
#include "module/register_map.h"
#include "module/registers.h"
#include "module/value_text.h"
#include "window/group_values.h"
#include "window/parameter_groups.h"

namespace tqm::testing {
namespace {

// What a control shows, in one comparable text: a box its text, a list its selection, an
// indicator its colour.
QString Shows(FormState& f, const char* control) {
    const QString name = QString::fromLatin1(control);
    const QString text = f.text(name);
    if (QStringList{"bt", "usart_PS", "usart_stop", "LEDMS", "sensor_TYPE", "protocol"}.contains(
            name))
        return QStringLiteral("#%1 %2").arg(f.listIndex(name)).arg(text);
    if (name == QLatin1String("LEDEN") || name == QLatin1String("autosenden"))
        return QStringLiteral("0x%1").arg(f.fillColour(name), 8, 16, QLatin1Char('0'));
    return text;
}

struct ReplyCase {
    const char* button;
    const char* control;
    std::uint8_t hi, lo;
    const char* shown;
};

const ReplyCase kReplies[] = {
    {"Command20", "fhGPRSaddr", 0x00, 0x01, "1"},
    {"Command20", "fhGPRSaddr", 0x01, 0x2C, "300"},
    {"Command20", "fhGPRSaddr", 0xFF, 0xFF, "65535"},
    {"Command7", "bt", 0x00, 0x05, "#5 9600"},
    {"Command7", "bt", 0x00, 0x02, "#2 1200"},
    {"Command7", "bt", 0x00, 0x0B, "#11 115200"},
    {"Command7", "bt", 0x00, 0x08, "#5 9600"},  // 43000 is never shown
    {"Command7", "bt", 0x01, 0x03, "#3 2400"},  // the low byte is the position
    {"Command7", "bt", 0x00, 0x0C, "#-1 "},
    {"Command65", "usart_stop", 0x00, 0x01, "#1 2.0"},
    {"Command65", "usart_stop", 0x00, 0x02, "#-1 "},
    {"Command55", "usart_PS", 0x00, 0x02, "#2 EVEN"},
    {"Command55", "usart_PS", 0x00, 0x03, "#-1 "},
    {"Command8", "CH1", 0x00, 0xFA, "25"},
    {"Command8", "CH1", 0x00, 0xFD, "25.3"},
    {"Command8", "CH1", 0xFF, 0x97, "-10.5"},
    {"Command8", "CH1", 0xF8, 0x00, "错误"},
    {"Command8", "CH1", 0xF8, 0x01, "-204.7"},
    {"Command8", "CH1", 0x00, 0x00, "0"},
    {"Command8", "CH1", 0xFF, 0xFF, "-0.1"},
    {"Command8", "CH1", 0x00, 0x05, "0.5"},
    {"Command8", "CH1", 0x7F, 0xFF, "3276.7"},
    {"Command8", "CH1", 0x80, 0x00, "-3276.8"},
    {"Command2", "just1", 0xFF, 0x80, "-12.8"},
    {"Command2", "just1", 0x00, 0x7F, "12.7"},
    {"Command2", "just1", 0xF8, 0x00, "-204.8"},  // only the temperature knows the error value
    {"Command2", "just1", 0x00, 0x00, "0"},
    // The update time and the interval read back whole, unsigned, as the module counts them.
    {"Command12", "zhsj", 0x01, 0x2C, "300"},
    {"Command12", "zhsj", 0x00, 0x05, "5"},
    {"Command12", "zhsj", 0x7F, 0xFF, "32767"},
    {"Command12", "zhsj", 0xFF, 0xFF, "65535"},
    {"Command26", "SNEDTIME", 0x01, 0x2C, "300"},
    {"Command26", "SNEDTIME", 0x02, 0x58, "600"},
    {"Command26", "SNEDTIME", 0x00, 0xFF, "255"},
    {"Command26", "SNEDTIME", 0x80, 0x00, "32768"},
    {"Command11", "LEDMS", 0x00, 0x02, "#2 模式2"},
    {"Command11", "LEDMS", 0x00, 0x00, "#0 关闭"},
    {"Command11", "LEDMS", 0x00, 0x03, "#-1 "},
    {"Command29", "random_ID", 0xAB, 0xCD, "43981"},
    {"Command29", "random_ID", 0x00, 0x00, "0"},
    {"Command9", "sensor_TYPE", 0x00, 0x03, "#3 SHT40"},
    {"Command9", "sensor_TYPE", 0x00, 0x07, "#-1 "},
    {"Command15", "LEDEN", 0x00, 0x00, "0x00000000"},
    {"Command15", "LEDEN", 0x00, 0x01, "0x000000ff"},
    {"Command15", "LEDEN", 0x00, 0x02, "0x000001fe"},
    {"Command15", "LEDEN", 0x00, 0x80, "0x00007f80"},
    {"Command15", "LEDEN", 0x00, 0x81, "0x000000ff"},  // past 128: full red, still "on"
    {"Command15", "LEDEN", 0x00, 0xFF, "0x000000ff"},
    {"Command30", "autosenden", 0x00, 0x00, "0x00000000"},
    {"Command30", "autosenden", 0x00, 0x01, "0x000000ff"},
    {"Command30", "autosenden", 0x12, 0xC8, "0x000000ff"},
    {"Command28", "protocol", 0x00, 0x01, "#1 协议2"},
    {"Command28", "protocol", 0x00, 0x02, "#-1 "},
};

TEST(GroupDecoding, ReadRepliesShowTheirValue) {
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(c.button))
                         .arg(c.hi, 2, 16, QLatin1Char('0'))
                         .arg(c.lo, 2, 16, QLatin1Char('0'))
                         .toStdString());
        GroupsWorld w;
        w.start();
        w.press(c.button);
        const Bytes reply = WithCrc({0x00, 0x03, 0x02, c.hi, c.lo});
        w.reply(reply);
        EXPECT_EQ(Shows(w.form(), c.control), QString::fromUtf8(c.shown));
        EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(reply)));
        EXPECT_TRUE(w.dialogs.shown.empty());
    }
}

// Replies that carry no register value. None of them may change the control the read
// prepared; every one is logged, and why it is no answer follows it.
struct NoValueCase {
    const char* what;
    Bytes frame;
};
const NoValueCase kNoValue[] = {
    {"three bytes", WithCrc({0x01})},
    {"four bytes", WithCrc({0x01, 0x03})},
    {"exception reply", WithCrc({0x01, 0x83, 0x02})},
    {"exception reply to a write", WithCrc({0x01, 0x86, 0x03})},
    {"long exception frame", WithCrc({0x01, 0x83, 0x02, 0x00, 0xFA})},
};

const char* const kReads[][2] = {
    {"Command20", "fhGPRSaddr"}, {"Command7", "bt"},          {"Command65", "usart_stop"},
    {"Command55", "usart_PS"},   {"Command12", "zhsj"},       {"Command26", "SNEDTIME"},
    {"Command11", "LEDMS"},      {"Command29", "random_ID"},  {"Command9", "sensor_TYPE"},
    {"Command15", "LEDEN"},      {"Command30", "autosenden"}, {"Command28", "protocol"},
};

TEST(GroupDecoding, RepliesWithoutAValueChangeNothingButAreLogged) {
    for (const NoValueCase& c : kNoValue) {
        for (const auto& read : kReads) {
            SCOPED_TRACE(std::string(read[0]) + ", " + c.what);
            GroupsWorld w;
            w.start();
            w.press(read[0]);
            const QString prepared = Shows(w.form(), read[1]);
            w.reply(c.frame);
            w.sched.advance(1000);  // bytes shorter than the answer wait for it to its time-out
            EXPECT_EQ(Shows(w.form(), read[1]), prepared);
            EXPECT_TRUE(w.monitor().contains(GroupsWorld::ReceivedLine(c.frame)));
            EXPECT_TRUE(w.dialogs.shown.empty());
        }
    }
}

TEST(GroupDecoding, ExceptionRepliesLeaveTemperatureAndOffsetBlank) {
    for (const char* read : {"Command8", "Command2"}) {
        GroupsWorld w;
        w.start();
        w.press(read);
        const Bytes exception = WithCrc({0x01, 0x83, 0x02});
        w.reply(exception);
        EXPECT_EQ(w.form().text(read == std::string("Command8") ? QStringLiteral("CH1")
                                                                : QStringLiteral("just1")),
                  QStringLiteral(" "));
        EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(exception) +
                                         QStringLiteral("异常应答: 02\r\n")));
    }
}

// A reply too short to hold the register is no answer: the box keeps the blank the read gave
// it, whatever an earlier reply showed, and the monitor says why.
TEST(GroupDecoding, ShortTemperatureAndOffsetRepliesShowNothing) {
    GroupsWorld w;
    w.start();
    FormState& f = w.form();
    const auto show = [&](const char* read, const Bytes& reply) {
        w.press(read);
        w.reply(reply);
        w.sched.advance(1000);  // past the time-out of a read whose answer never came whole
        return read == std::string("Command8") ? f.text(QStringLiteral("CH1"))
                                               : f.text(QStringLiteral("just1"));
    };
    EXPECT_EQ(show("Command8", WithCrc({0x01, 0x03, 0x02, 0x00, 0xFD})), QStringLiteral("25.3"));
    EXPECT_EQ(show("Command8", WithCrc({0x01, 0x03})), QStringLiteral(" "));
    EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(WithCrc({0x01, 0x03})) +
                                     QStringLiteral("非预期的应答\r\n")));
    EXPECT_EQ(show("Command2", WithCrc({0x01, 0x03, 0x02, 0xFF, 0x80})), QStringLiteral("-12.8"));
    EXPECT_EQ(show("Command2", WithCrc({0x01})), QStringLiteral(" "));
    EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(WithCrc({0x01})) +
                                     QStringLiteral("校验错误\r\n")));
    EXPECT_EQ(show("Command8", WithCrc({0x01, 0x03, 0x02, 0xF8, 0x00})), QStringLiteral("错误"));
    EXPECT_EQ(show("Command8", WithCrc({0x01, 0x83, 0x02})), QStringLiteral(" "));
    EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(WithCrc({0x01, 0x83, 0x02})) +
                                     QStringLiteral("异常应答: 02\r\n")));
}

TEST(GroupDecoding, ResetSuccessIsShownOnceTheReplyIsLogged) {
    GroupsWorld w;
    w.start();
    w.form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
    w.press("Command61");
    const Bytes echo = WithCrc({0x01, 0x06, 0x01, 0x09, 0x5A, 0xA5});
    QString monitorDuringBox;
    w.dialogs.onShow = [&](const RecordingDialogs::Shown&) { monitorDuringBox = w.monitor(); };

    w.reply(echo);

    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text, QStringLiteral("复位成功"));
    EXPECT_EQ(w.dialogs.shown[0].icon, Dialogs::Icon::None);
    // The monitor shows the echo as it came before the box stops the window.
    EXPECT_TRUE(monitorDuringBox.endsWith(GroupsWorld::ReceivedLine(echo)));
    EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(echo)));
}

TEST(GroupDecoding, ResetRepliesWithoutTheCodeShowNoBox) {
    const Bytes replies[] = {
        WithCrc({0x01, 0x86, 0x03}),                    // refused: the window has closed
        WithCrc({0x01, 0x06, 0x01, 0x09, 0x5A}),        // too short for the low byte
        WithCrc({0x01, 0x06, 0x01, 0x09, 0xA5, 0x5A}),  // the restart code's bytes
        WithCrc({0x01, 0x06, 0x01, 0x09, 0x5A, 0xA4}),
        WithCrc({0x01, 0x86, 0x01, 0x09, 0x5A, 0xA5}),  // exception flag on a full frame
    };
    for (const Bytes& reply : replies) {
        SCOPED_TRACE(Hex(reply).toStdString());
        GroupsWorld w;
        w.start();
        w.press("Command61");
        w.reply(reply);
        w.sched.advance(1000);
        EXPECT_TRUE(w.dialogs.shown.empty());
        EXPECT_TRUE(w.monitor().contains(GroupsWorld::ReceivedLine(reply)));
    }
}

// A second reply with a value the list lacks (an auto-sent frame, a late answer) keeps the
// entry the first one selected.
TEST(GroupDecoding, ListValueTheListLacksKeepsTheSelection) {
    const char* const lists[][2] = {{"Command7", "bt"},          {"Command55", "usart_PS"},
                                    {"Command65", "usart_stop"}, {"Command11", "LEDMS"},
                                    {"Command9", "sensor_TYPE"}, {"Command28", "protocol"}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l[0]);
        GroupsWorld w;
        w.start();
        w.press(l[0]);
        w.reply(WithCrc({0x00, 0x03, 0x02, 0x00, 0x01}));
        const QString first = Shows(w.form(), l[1]);
        ASSERT_TRUE(first.startsWith(QStringLiteral("#1 ")));
        const Bytes unknown = WithCrc({0x00, 0x03, 0x02, 0x00, 0x0C});
        w.reply(unknown);
        EXPECT_EQ(Shows(w.form(), l[1]), first);
        EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(unknown)));
    }
}

// The flash-mode and protocol combos after a pick: a read empties the box, so it never shows
// an entry its set button would refuse; a value the list lacks leaves it empty.
TEST(GroupDecoding, CombosShowNoEntryAfterAReadUntilAReplySelectsOne) {
    struct Combo {
        const char* combo;
        const char* read;
        const char* set;
        int picked;
        std::uint8_t missing;
    };
    const Combo combos[] = {{"LEDMS", "Command11", "Command10", 2, 3},
                            {"protocol", "Command28", "Command25", 1, 2}};
    for (const Combo& c : combos) {
        SCOPED_TRACE(c.combo);
        GroupsWorld w;
        w.start();
        FormState& f = w.form();
        const QString name = QString::fromLatin1(c.combo);
        f.UserPicked(name, c.picked);
        ASSERT_FALSE(f.text(name).isEmpty());

        w.press(c.read);
        EXPECT_EQ(Shows(f, c.combo), QStringLiteral("#-1 "));
        EXPECT_TRUE(w.press(c.set).empty());  // no reply yet: nothing to set
        EXPECT_EQ(w.dialogs.texts(), QStringList{kSelectFirstText});

        w.reply(WithCrc({0x00, 0x03, 0x02, 0x00, c.missing}));
        EXPECT_EQ(Shows(f, c.combo), QStringLiteral("#-1 "));
        EXPECT_TRUE(w.press(c.set).empty());

        w.press(c.read);  // a reply fills only the read that asked for it
        w.reply(WithCrc({0x00, 0x03, 0x02, 0x00, 0x00}));
        EXPECT_EQ(Shows(f, c.combo), QStringLiteral("#0 ") + f.items(name).at(0));
        EXPECT_EQ(w.press(c.set).at(5), 0x00);
        EXPECT_EQ(w.dialogs.shown.size(), 2u);
    }
}

TEST(GroupDecoding, RepliesToWritesChangeNoControl) {
    GroupsWorld w;
    w.start();
    FormState& f = w.form();
    f.UserTyped(QStringLiteral("zhsj"), QStringLiteral("300"));
    const Bytes echo = w.press("Command16");
    w.reply(echo);
    EXPECT_EQ(f.text(QStringLiteral("zhsj")), QStringLiteral("300"));
    EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(echo)));
}

// A read pressed while another waits goes out once that one has met its time-out; the reply
// that then comes fills the newer read's control, never the older one's.
TEST(GroupDecoding, AReplyFillsOnlyTheReadItAnswers) {
    GroupsWorld w;
    w.start();
    w.press("Command8");
    w.press("Command29");
    w.reply(WithCrc({0x00, 0x03, 0x02, 0x00, 0xFA}));
    EXPECT_EQ(w.form().text(QStringLiteral("random_ID")), QStringLiteral("250"));
    EXPECT_EQ(w.form().text(QStringLiteral("CH1")), QStringLiteral(" "));
}

// The window and the command line convert a register alike: the same contents show the same
// value, and a typed text is taken as the same register value or refused by both.
TEST(GroupConversion, TheWindowShowsAndRefusesAsTheCommandLineDoes) {
    const struct {
        const char* button;
        const char* box;
        std::uint16_t reg;
    } reads[] = {
        {"Command20", "fhGPRSaddr", reg::kAddress}, {"Command12", "zhsj", reg::kUpdateTime},
        {"Command26", "SNEDTIME", reg::kInterval},  {"Command2", "just1", reg::kOffset},
        {"Command8", "CH1", reg::kTemperature},     {"Command29", "random_ID", reg::kRandomId}};
    const std::uint16_t raws[] = {0, 1, 5, 247, 300, 0x7FFF, 0x8000, 0xF800, 0xFFF1, 0xFFFF};
    for (const auto& r : reads) {
        for (const std::uint16_t raw : raws) {
            SCOPED_TRACE(std::string(r.button) + " " + std::to_string(raw));
            GroupsWorld w;
            w.start();
            w.press(r.button);
            w.reply(WithCrc({0x00, 0x03, 0x02, std::uint8_t(raw >> 8), std::uint8_t(raw)}));
            const RegisterInfo& info = RegisterAt(r.reg);
            EXPECT_EQ(w.form().text(QString::fromLatin1(r.box)),
                      IsSensorError(info, raw) ? QStringLiteral("错误") : FormatValue(info, raw));
        }
    }
    const struct {
        const char* button;
        const char* box;
        std::uint16_t reg;
    } writes[] = {{"Command21", "fhGPRSaddr", reg::kAddress},
                  {"Command16", "zhsj", reg::kUpdateTime},
                  {"Command27", "SNEDTIME", reg::kInterval},
                  {"Command3", "just1", reg::kOffset}};
    const char* const texts[] = {"0",     "1",     "1.25", "2.5",  "-1.5",  "12.7",  "12.8",
                                 "-12.8", "-12.9", "247",  "248",  "40000", "65535", "65536",
                                 "-15",   "abc",   "",     " 17 ", "1e3"};
    for (const auto& wr : writes) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(wr.button) + " '" + text + "'");
            GroupsWorld w;
            w.start();
            w.form().UserTyped(QString::fromLatin1(wr.box), QString::fromUtf8(text));
            const Bytes sent = w.press(wr.button);
            const ParsedValue v = ParseValue(RegisterAt(wr.reg), QString::fromUtf8(text));
            if (v.value) {
                ASSERT_EQ(sent.size(), 8u);
                EXPECT_EQ(std::uint16_t(sent[4] << 8 | sent[5]), *v.value);
                EXPECT_TRUE(w.dialogs.shown.empty());
            } else {
                EXPECT_TRUE(sent.empty());
                EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("请输入有效数字!")});
            }
        }
    }
}

TEST(GroupValues, IndicatorColourFollowsTheSwitchValue) {
    for (int v = 0; v <= 255; ++v) {
        const std::uint32_t c = IndicatorColour(std::uint8_t(v));
        if (v <= 128)
            EXPECT_EQ(c, std::uint32_t(v) * 255u) << v;
        else
            EXPECT_EQ(c, 0x000000FFu) << v;
        EXPECT_EQ(c & 0xFF000000u, 0u) << v;
        EXPECT_EQ(c == 0, v == 0) << v;  // only 0 is "off"
    }
}

}  // namespace
}  // namespace tqm::testing
