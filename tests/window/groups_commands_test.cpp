// What every button of the parameter groups puts on the line, byte for byte.

#include <gtest/gtest.h>

#include "groups_world.h"
#include "window/group_values.h"
#include "window/parameter_groups.h"

namespace tqm::testing {
namespace {

// The line break at the end belongs to the dialog text, which the tests compare exactly.
const QString kSelectFirst = QStringLiteral("请先选择\r\n");
const QString kInvalidNumber = QStringLiteral("请输入有效数字!");

// A button, how the window stands before it is pressed and the bytes after the address it must
// send.
struct ButtonCase {
    const char* button;
    std::function<void(FormState&)> setup;
    // Function code, register and value, high byte first. The address in front and the CRC behind
    // are added by the test, so one row serves every address.
    Bytes body;
};

// The returned function keeps the two pointers, not copies of the characters, so both strings must
// outlive it. The string literals in the table do.
std::function<void(FormState&)> Text(const char* box, const char* text) {
    return [=](FormState& f) { f.UserTyped(QString::fromLatin1(box), QString::fromUtf8(text)); };
}
// Selects by position, starting at 0, and the position itself is the value the set buttons write:
// entry 11 of bt goes out as 00 0B.
std::function<void(FormState&)> Pick(const char* list, int index) {
    return [=](FormState& f) { f.UserPicked(QString::fromLatin1(list), index); };
}
// For buttons whose frame does not depend on what the form holds: the reads, and the writes of a
// fixed value.
const std::function<void(FormState&)> kAsIs = [](FormState&) {};

// One row for each button and input, with bytes written out by hand so that the conversion is
// checked against fixed numbers. just1 goes out in tenths as a signed 16-bit value: -12.8 becomes
// -128, sent as FF 80, and -1.5 becomes -15, sent as FF F1. Halves round to even after the
// scaling: 1.25 gives 12.5 and then 12 (0C), 1.35 gives 13.5 and then 14 (0E). zhsj and SNEDTIME
// are unscaled and use the full unsigned range, so 40000 is 9C 40.
std::vector<ButtonCase> Cases() {
    return {
        // Station address, baud, parity, stop bits, reset and restart.
        {"Command20", kAsIs, {0x03, 0x00, 0x01, 0x00, 0x01}},
        // The module's own conversion: a station 1 ... 247, rounded half to even.
        {"Command21", Text("fhGPRSaddr", "1"), {0x06, 0x00, 0x01, 0x00, 0x01}},
        {"Command21", Text("fhGPRSaddr", "247"), {0x06, 0x00, 0x01, 0x00, 0xF7}},
        {"Command21", Text("fhGPRSaddr", "1.25"), {0x06, 0x00, 0x01, 0x00, 0x01}},
        {"Command21", Text("fhGPRSaddr", "2.5"), {0x06, 0x00, 0x01, 0x00, 0x02}},
        {"Command21", Text("fhGPRSaddr", " 17 "), {0x06, 0x00, 0x01, 0x00, 0x11}},
        {"Command7", kAsIs, {0x03, 0x00, 0x03, 0x00, 0x01}},
        {"Command6", Pick("bt", 0), {0x06, 0x00, 0x03, 0x00, 0x00}},
        {"Command6", Pick("bt", 5), {0x06, 0x00, 0x03, 0x00, 0x05}},
        {"Command6", Pick("bt", 11), {0x06, 0x00, 0x03, 0x00, 0x0B}},
        {"Command55", kAsIs, {0x03, 0x00, 0x09, 0x00, 0x01}},
        {"Command60", Pick("usart_PS", 2), {0x06, 0x00, 0x09, 0x00, 0x02}},
        {"Command65", kAsIs, {0x03, 0x00, 0x08, 0x00, 0x01}},
        {"Command64", Pick("usart_stop", 1), {0x06, 0x00, 0x08, 0x00, 0x01}},
        {"Command61", kAsIs, {0x06, 0x01, 0x09, 0x5A, 0xA5}},
        {"Command38", kAsIs, {0x06, 0x00, 0x25, 0xA5, 0x5A}},

        // Measurement and behaviour.
        {"Command8", kAsIs, {0x03, 0x00, 0x00, 0x00, 0x01}},
        {"Command2", kAsIs, {0x03, 0x00, 0x04, 0x00, 0x01}},
        {"Command3", Text("just1", "-12.8"), {0x06, 0x00, 0x04, 0xFF, 0x80}},
        {"Command3", Text("just1", "12.7"), {0x06, 0x00, 0x04, 0x00, 0x7F}},
        {"Command3", Text("just1", "1.25"), {0x06, 0x00, 0x04, 0x00, 0x0C}},
        {"Command3", Text("just1", "1.35"), {0x06, 0x00, 0x04, 0x00, 0x0E}},
        {"Command3", Text("just1", "-1.5"), {0x06, 0x00, 0x04, 0xFF, 0xF1}},
        {"Command3", Text("just1", "0"), {0x06, 0x00, 0x04, 0x00, 0x00}},
        {"Command12", kAsIs, {0x03, 0x00, 0x02, 0x00, 0x01}},
        {"Command16", Text("zhsj", "300"), {0x06, 0x00, 0x02, 0x01, 0x2C}},
        {"Command16", Text("zhsj", "600"), {0x06, 0x00, 0x02, 0x02, 0x58}},
        {"Command16", Text("zhsj", "1.25"), {0x06, 0x00, 0x02, 0x00, 0x01}},
        {"Command16", Text("zhsj", "2.5"), {0x06, 0x00, 0x02, 0x00, 0x02}},
        {"Command16", Text("zhsj", "3.5"), {0x06, 0x00, 0x02, 0x00, 0x04}},
        {"Command16", Text("zhsj", " 32767 "), {0x06, 0x00, 0x02, 0x7F, 0xFF}},
        {"Command16", Text("zhsj", "40000"), {0x06, 0x00, 0x02, 0x9C, 0x40}},
        {"Command16", Text("zhsj", "65535"), {0x06, 0x00, 0x02, 0xFF, 0xFF}},
        {"Command26", kAsIs, {0x03, 0x00, 0x0F, 0x00, 0x01}},
        {"Command27", Text("SNEDTIME", "300"), {0x06, 0x00, 0x0F, 0x01, 0x2C}},
        {"Command27", Text("SNEDTIME", "600"), {0x06, 0x00, 0x0F, 0x02, 0x58}},
        {"Command27", Text("SNEDTIME", "0"), {0x06, 0x00, 0x0F, 0x00, 0x00}},
        {"Command27", Text("SNEDTIME", "40000"), {0x06, 0x00, 0x0F, 0x9C, 0x40}},
        {"Command11", kAsIs, {0x03, 0x00, 0x07, 0x00, 0x01}},
        {"Command10", Pick("LEDMS", 0), {0x06, 0x00, 0x07, 0x00, 0x00}},
        {"Command10", Pick("LEDMS", 2), {0x06, 0x00, 0x07, 0x00, 0x02}},
        {"Command29", kAsIs, {0x03, 0x00, 0x21, 0x00, 0x01}},
        {"Command9", kAsIs, {0x03, 0x00, 0x11, 0x00, 0x01}},
        {"Command17", Pick("sensor_TYPE", 3), {0x06, 0x00, 0x11, 0x00, 0x03}},
        {"Command13", kAsIs, {0x06, 0x00, 0x06, 0x00, 0x01}},
        {"Command14", kAsIs, {0x06, 0x00, 0x06, 0x00, 0x00}},
        {"Command15", kAsIs, {0x03, 0x00, 0x06, 0x00, 0x01}},
        {"Command32", kAsIs, {0x06, 0x00, 0x0E, 0x00, 0x01}},
        {"Command31", kAsIs, {0x06, 0x00, 0x0E, 0x00, 0x00}},
        {"Command30", kAsIs, {0x03, 0x00, 0x0E, 0x00, 0x01}},
        {"Command28", kAsIs, {0x03, 0x00, 0x10, 0x00, 0x01}},
        {"Command25", Pick("protocol", 0), {0x06, 0x00, 0x10, 0x00, 0x00}},
        {"Command25", Pick("protocol", 1), {0x06, 0x00, 0x10, 0x00, 0x01}},
    };
}

// The address box and the byte it gives: the rounded number, 0 (broadcast) to 255.
struct AddressCase {
    const char* text;
    std::uint8_t byte;
};
// Halves go to the even neighbour: 254.5 gives 254, 2.5 gives 2 and 3.5 gives 4. -0.4 rounds to 0
// and is accepted, and blanks around the number are ignored. The texts just outside this range are
// in the invalid address test below.
const AddressCase kAddresses[] = {{"0", 0x00},    {"1", 0x01},   {"255", 0xFF}, {"254.5", 0xFE},
                                  {"-0.4", 0x00}, {"2.5", 0x02}, {"3.5", 0x04}, {" 17 ", 0x11}};

// Crosses the address table with the button table, so a new row in either is checked against the
// whole of the other.
TEST(GroupCommands, EveryButtonSendsItsFrameForEveryAddress) {
    for (const AddressCase& address : kAddresses) {
        for (const ButtonCase& c : Cases()) {
            SCOPED_TRACE(std::string(c.button) + " at address '" + address.text + "'");
            // A new world for each pair: no dialog, monitor text or request still waiting for its
            // reply can carry over from the button before.
            GroupsWorld w;
            w.start();
            w.form().UserTyped(QStringLiteral("Slaveaddr"), QString::fromLatin1(address.text));
            c.setup(w.form());

            const Bytes sent = w.press(c.button);

            Bytes expected{address.byte};
            expected.insert(expected.end(), c.body.begin(), c.body.end());
            EXPECT_EQ(Hex(sent), Hex(WithCrc(expected)));
            EXPECT_TRUE(w.dialogs.shown.empty()) << w.dialogs.texts().join('|').toStdString();
            // Only the end of the monitor is compared, so text logged earlier does not matter, but
            // the frame must be the last thing logged.
            EXPECT_TRUE(w.monitor().endsWith(QStringLiteral("发送: \r\n") + Hex(WithCrc(expected)) +
                                             QStringLiteral("\r\n")));
        }
    }
}

TEST(GroupCommands, FirmwareCodesFromTheSettingsStoreGoIntoResetAndRestart) {
    GroupsWorld w;
    // The codes are stored as four hex digits and fill the value field of the frame: 1234 goes out
    // as 12 34, and 00FE keeps its leading zeros as 00 FE. Both are saved before start(), so the
    // window finds them from the beginning.
    w.settings.SaveSetting(QStringLiteral("Firmware"), QStringLiteral("ResetCode"),
                           QStringLiteral("1234"));
    w.settings.SaveSetting(QStringLiteral("Firmware"), QStringLiteral("RestartCode"),
                           QStringLiteral("00FE"));
    w.start();
    w.form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
    EXPECT_EQ(Hex(w.press("Command61")), Hex(WithCrc({0x01, 0x06, 0x01, 0x09, 0x12, 0x34})));
    EXPECT_EQ(Hex(w.press("Command38")), Hex(WithCrc({0x01, 0x06, 0x00, 0x25, 0x00, 0xFE})));

    // The reply is recognised by the configured code, not by the default one.
    w.press("Command61");
    // An echo carrying the default code 5A A5 raises no dialog, and it does not use up the request
    // either: the echo with 12 34 that follows is still accepted as the answer.
    w.reply(WithCrc({0x01, 0x06, 0x01, 0x09, 0x5A, 0xA5}));
    EXPECT_TRUE(w.dialogs.shown.empty());
    w.reply(WithCrc({0x01, 0x06, 0x01, 0x09, 0x12, 0x34}));
    EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("复位成功")});
}

// What a read does to its control before it sends, so a missing reply shows.
TEST(GroupCommands, ReadsPrepareTheirControl) {
    GroupsWorld w;
    w.start();
    FormState& f = w.form();
    // Pairs of a read button and the text box its reply fills. All of them share one world, and no
    // reply is given between the presses.
    const char* boxes[][2] = {{"Command20", "fhGPRSaddr"}, {"Command8", "CH1"},
                              {"Command2", "just1"},       {"Command12", "zhsj"},
                              {"Command26", "SNEDTIME"},   {"Command29", "random_ID"}};
    for (const auto& b : boxes) {
        // Text is put in first, so the blank found afterwards must come from the press.
        f.UserTyped(QString::fromLatin1(b[1]), QStringLiteral("123"));
        w.press(b[0]);
        // The cleared box holds a single space, not an empty text; code that tests for a cleared
        // box has to allow for that.
        EXPECT_EQ(f.text(QString::fromLatin1(b[1])), QStringLiteral(" ")) << b[0];
    }
    const char* lists[][2] = {{"Command7", "bt"},          {"Command55", "usart_PS"},
                              {"Command65", "usart_stop"}, {"Command11", "LEDMS"},
                              {"Command9", "sensor_TYPE"}, {"Command28", "protocol"}};
    for (const auto& l : lists) {
        // Entry 1 is selected first, so the -1 found afterwards shows that the read dropped the
        // selection.
        f.UserPicked(QString::fromLatin1(l[1]), 1);
        w.press(l[0]);
        EXPECT_EQ(f.listIndex(QString::fromLatin1(l[1])), -1) << l[0];
        // A list that lost its selection to a read asks for a pick before it is written.
        EXPECT_FALSE(f.picked(QString::fromLatin1(l[1]))) << l[0];
    }
    for (const char* oval : {"LEDEN", "autosenden"})
        f.setFillColour(QString::fromLatin1(oval), 0x000000FF);
    // Both ovals were given the same colour, so this press must reset LEDEN and leave autosenden
    // as it is until its own read, Command30, is pressed.
    w.press("Command15");
    EXPECT_EQ(f.fillColour(QStringLiteral("LEDEN")), kButtonFaceColour);
    EXPECT_EQ(f.fillColour(QStringLiteral("autosenden")), 0x000000FFu);
    w.press("Command30");
    EXPECT_EQ(f.fillColour(QStringLiteral("autosenden")), kButtonFaceColour);
}

// The button changes the form alone. The 0 reaches the module only when Command3 is pressed
// afterwards, because that is the button that writes just1.
TEST(GroupCommands, OffsetResetButtonZeroesTheBoxAndSendsNothing) {
    GroupsWorld w;
    w.start();
    w.form().UserTyped(QStringLiteral("just1"), QStringLiteral("-3.5"));
    EXPECT_TRUE(w.press("Command24").empty());
    EXPECT_EQ(w.form().text(QStringLiteral("just1")), QStringLiteral("0"));
    // Looks at everything the port was given since the start, not just what this one press
    // returned.
    EXPECT_TRUE(w.port.written.empty());
}

// Two addresses are in play: Slaveaddr is where frames are sent, fhGPRSaddr is the new address
// written into the module. After writing 7, the window still talks to 3 until the user changes
// Slaveaddr.
TEST(GroupCommands, WritingTheStationAddressLeavesTheTargetAddressAlone) {
    GroupsWorld w;
    w.start();
    w.form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("3"));
    w.form().UserTyped(QStringLiteral("fhGPRSaddr"), QStringLiteral("7"));
    w.press("Command21");
    EXPECT_EQ(w.form().text(QStringLiteral("Slaveaddr")), QStringLiteral("3"));
    // Byte 0 is the address, so this 0x03 is station 3 and not the read function code, which has
    // the same value at byte 1.
    EXPECT_EQ(w.press("Command8").at(0), 0x03);
}

// The set buttons of the lists and combos and how to give them a selection.
const char* const kListSetters[][2] = {{"Command6", "bt"},           {"Command60", "usart_PS"},
                                       {"Command64", "usart_stop"},  {"Command10", "LEDMS"},
                                       {"Command17", "sensor_TYPE"}, {"Command25", "protocol"}};

// A newly started window has nothing selected in these lists, so no setup is needed to reach the
// refusal.
TEST(GroupCommands, ListSettersWithoutASelectionAskForOneAndSendNothing) {
    GroupsWorld w;
    w.start();
    for (const auto& s : kListSetters) {
        SCOPED_TRACE(s[0]);
        // One world serves all the buttons, so the dialogs are cleared, and the writes and monitor
        // text noted, before each press.
        w.dialogs.shown.clear();
        const std::size_t writes = w.port.written.size();
        const QString monitorBefore = w.monitor();

        w.press(s[0]);

        ASSERT_EQ(w.dialogs.shown.size(), 1u);
        EXPECT_EQ(w.dialogs.shown[0].text, kSelectFirst);
        EXPECT_EQ(w.dialogs.shown[0].icon, Dialogs::Icon::None);
        EXPECT_EQ(w.port.written.size(), writes);
        // The refusal leaves no trace in the monitor either: the selection is checked before
        // anything is logged.
        EXPECT_EQ(w.monitor(), monitorBefore);
    }
}

TEST(GroupCommands, ListSettersAskAgainAfterAReadThatGotNoReply) {
    GroupsWorld w;
    w.start();
    for (const auto& s : kListSetters) {
        SCOPED_TRACE(s[0]);
        // Each list first gets a valid pick that is sent without trouble, so the refusals at the
        // end can only come from the reads in between.
        w.form().UserPicked(QString::fromLatin1(s[1]), 1);
        ASSERT_FALSE(w.press(s[0]).empty());
    }
    for (const char* read :
         {"Command7", "Command55", "Command65", "Command11", "Command9", "Command28"})
        w.press(read);
    // Lets virtual time run on with no reply, to show that a selection dropped by a read is not
    // put back later.
    w.sched.advance(2000);  // nobody answers
    for (const auto& s : kListSetters) {
        SCOPED_TRACE(s[0]);
        w.dialogs.shown.clear();
        EXPECT_TRUE(w.press(s[0]).empty());
        EXPECT_EQ(w.dialogs.texts(), QStringList{kSelectFirst});
    }
}

// LEDMS and protocol take typed text too, but only an entry picked from the list is a value.
TEST(GroupCommands, CombosSendOnlyAPickedEntry) {
    struct Combo {
        const char* combo;
        const char* button;
        const char* entryText;
    };
    const Combo combos[] = {{"LEDMS", "Command10", "模式1"}, {"protocol", "Command25", "协议2"}};
    for (const Combo& c : combos) {
        SCOPED_TRACE(c.combo);
        GroupsWorld w;
        w.start();
        const QString name = QString::fromLatin1(c.combo);
        // The combo starts out showing a prompt as its text. That is no entry, so the first press
        // is refused like typed text.
        EXPECT_EQ(w.form().text(name), QStringLiteral("请选择"));
        EXPECT_TRUE(w.press(c.button).empty());  // as it starts

        w.form().UserTyped(name, QString::fromUtf8(c.entryText));  // an entry's text, typed
        EXPECT_TRUE(w.press(c.button).empty());
        w.form().UserTyped(name, QStringLiteral("1"));
        EXPECT_TRUE(w.press(c.button).empty());
        // One refusal each for the starting prompt, the typed entry text and the typed 1. The
        // dialogs are not cleared in between, so they add up.
        EXPECT_EQ(w.dialogs.texts(), QStringList(3, kSelectFirst));

        w.form().UserPicked(name, 1);
        // Byte 5 is the low byte of the value, after the address, the function code, two register
        // bytes and the high byte.
        EXPECT_EQ(w.press(c.button).at(5), 0x01);
        w.form().UserTyped(name, QStringLiteral("x"));  // typed over the pick
        EXPECT_TRUE(w.press(c.button).empty());
        // Typing after a pick cancels the pick, which makes this the fourth refusal; the
        // successful press before it added no dialog.
        EXPECT_EQ(w.dialogs.shown.size(), 4u);
    }
}

TEST(GroupCommands, BaudListNeverKeeps43000) {
    GroupsWorld w;
    w.start();
    FormState& f = w.form();
    // Entry 8 is 43000. Picking it moves the selection to entry 5, 9600, at once, so the button
    // sends 00 05 and not 00 08.
    f.UserPicked(QStringLiteral("bt"), 8);
    EXPECT_EQ(f.listIndex(QStringLiteral("bt")), 5);
    EXPECT_EQ(f.text(QStringLiteral("bt")), QStringLiteral("9600"));
    // No address was typed in this test, so the frame goes to the starting address 0.
    EXPECT_EQ(Hex(w.press("Command6")), Hex(WithCrc({0x00, 0x06, 0x00, 0x03, 0x00, 0x05})));

    // The same replacement must happen when the text is set by the program and not picked by the
    // user.
    f.setText(QStringLiteral("bt"), QStringLiteral("43000"));
    EXPECT_EQ(f.listIndex(QStringLiteral("bt")), 5);
    f.UserPicked(QStringLiteral("bt"), 9);  // 56000 is left as picked
    // Leaving the list must not trigger the replacement for a neighbouring entry.
    w.window->FocusLeft(QStringLiteral("bt"));
    EXPECT_EQ(f.listIndex(QStringLiteral("bt")), 9);
}

// A box that holds no number, or one its conversion cannot take, sends nothing and says so;
// what the button did before building the text stays.
struct InvalidCase {
    const char* button;
    const char* box;
    const char* text;
};
// Texts the module's conversion refuses: not a number, or a value the register does not take.
const InvalidCase kInvalid[] = {
    {"Command21", "fhGPRSaddr", ""},
    {"Command21", "fhGPRSaddr", " "},
    {"Command21", "fhGPRSaddr", "abc"},
    {"Command21", "fhGPRSaddr", "12a"},
    {"Command21", "fhGPRSaddr", "1,5"},
    {"Command21", "fhGPRSaddr", "0x10"},
    {"Command21", "fhGPRSaddr", "0"},
    {"Command21", "fhGPRSaddr", "248"},
    {"Command21", "fhGPRSaddr", "256"},
    {"Command21", "fhGPRSaddr", "300"},
    {"Command21", "fhGPRSaddr", "-15"},
    {"Command21", "fhGPRSaddr", "70000"},
    {"Command21", "fhGPRSaddr", "2147483648"},
    {"Command21", "fhGPRSaddr", "1e10"},
    {"Command16", "zhsj", "0"},
    {"Command16", "zhsj", "-15"},
    {"Command16", "zhsj", "65536"},
    {"Command16", "zhsj", "-32768.5"},
    {"Command16", "zhsj", "秒"},
    {"Command27", "SNEDTIME", "-15"},
    {"Command27", "SNEDTIME", "65536"},
    {"Command27", "SNEDTIME", ""},
    {"Command27", "SNEDTIME", "1e9"},
    {"Command3", "just1", "12.8"},
    {"Command3", "just1", "-12.9"},
    {"Command3", "just1", "-15"},
    {"Command3", "just1", "300"},
    {"Command3", "just1", "3276.8"},
    {"Command3", "just1", "--1"},
    {"Command3", "just1", "1e300"},
    {"Command3", "just1", "."},
};

// Limits are checked on the converted value: 12.8 becomes 128 tenths, one above the largest
// accepted 127, and -12.9 becomes -129, one below -128. They also differ between boxes: SNEDTIME
// accepts 0, while zhsj and fhGPRSaddr refuse it.
TEST(GroupCommands, InvalidNumbersSendNothingAndSaySo) {
    for (const InvalidCase& c : kInvalid) {
        SCOPED_TRACE(std::string(c.button) + " with '" + c.text + "'");
        GroupsWorld w;
        w.start();
        w.form().UserTyped(QString::fromLatin1(c.box), QString::fromUtf8(c.text));
        const QString monitorBefore = w.monitor();

        EXPECT_TRUE(w.press(c.button).empty());

        EXPECT_EQ(w.dialogs.texts(), QStringList{kInvalidNumber});
        EXPECT_EQ(w.monitor(), monitorBefore);
        // The rejected text stays in the box as typed, so the user can correct it.
        EXPECT_EQ(w.form().text(QString::fromLatin1(c.box)), QString::fromUtf8(c.text));
    }
}

TEST(GroupCommands, InvalidAddressSendsNothingAfterTheButtonPreparedItsControl) {
    // Past 255 the low byte alone would have gone out: 256 a broadcast to every module on
    // the line, 257 station 1, -1 station 255.
    for (const char* address : {"", "abc", "1 2", "99999999999", "-99999999999", "256", "257",
                                "300", "-1", "255.5", "-0.6", "1e3"}) {
        SCOPED_TRACE(address);
        GroupsWorld w;
        w.start();
        w.form().UserTyped(QStringLiteral("Slaveaddr"), QString::fromLatin1(address));
        w.form().UserTyped(QStringLiteral("CH1"), QStringLiteral("25.3"));
        w.form().UserPicked(QStringLiteral("bt"), 2);

        EXPECT_TRUE(w.press("Command8").empty());
        // The read blanks its box before the address is looked at, so the old 25.3 is gone
        // although nothing was sent.
        EXPECT_EQ(w.form().text(QStringLiteral("CH1")), QStringLiteral(" "));

        EXPECT_TRUE(w.press("Command6").empty());  // a set with a selection: the address fails
        EXPECT_TRUE(w.press("Command61").empty());
        // Three presses, three dialogs: a read, a list write and the reset write all go through
        // the same address check.
        EXPECT_EQ(w.dialogs.texts(), QStringList(3, kInvalidNumber));
        EXPECT_TRUE(w.port.written.empty());
    }
}

// A request the port did not take (write time-out, lost port, part of the frame dropped) is
// logged as failed with the frame it was, and no reply is expected from it: the next frame
// that comes is logged only.
TEST(GroupCommands, FailedWriteIsLoggedAsFailedAndExpectsNoReply) {
    // The plain 5 is a count, not an error code: the port took five bytes, fewer than even the six
    // before the CRC, and that must be treated as a failure too.
    for (const int result : {int(SIO_WRITETIMEOUT), int(SIO_PORTLOST), int(SIO_BADPORT), 5}) {
        SCOPED_TRACE(result);
        GroupsWorld w;
        w.start();
        w.form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
        const Bytes request = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
        w.port.writeResult = result;
        // press() returns the bytes handed to the port even when the port refuses them, so here a
        // non-empty result does not mean that the frame was sent.
        EXPECT_EQ(Hex(w.press("Command8")), Hex(request));
        EXPECT_TRUE(w.monitor().endsWith(QStringLiteral("发送失败: \r\n") + Hex(request) +
                                         QStringLiteral("\r\n")));
        // The failure line does not contain this text, since its colon comes after two more
        // characters, so the check finds only a line that claims success.
        EXPECT_FALSE(w.monitor().contains(QStringLiteral("发送: ")));
        EXPECT_EQ(w.form().text(QStringLiteral("CH1")), QStringLiteral(" "));
        EXPECT_TRUE(w.dialogs.shown.empty());

        // A frame that comes anyway (auto-send, a late answer) is not taken for the reading.
        const Bytes stray = WithCrc({0x01, 0x03, 0x02, 0x00, 0xFA});
        w.reply(stray);
        // The box still holds the blank from the press. Had the frame been taken as the reply, it
        // would show 25.
        EXPECT_EQ(w.form().text(QStringLiteral("CH1")), QStringLiteral(" "));
        EXPECT_TRUE(w.monitor().endsWith(GroupsWorld::ReceivedLine(stray)));

        // The port takes the next request again.
        w.port.writeResult.reset();
        w.press("Command8");
        EXPECT_TRUE(w.monitor().endsWith(QStringLiteral("发送: \r\n") + Hex(request) +
                                         QStringLiteral("\r\n")));
        // The very bytes ignored above now count, because a request is waiting for them. Their
        // value 00 FA is 250 tenths, shown as 25 without a decimal.
        w.reply(stray);
        EXPECT_EQ(w.form().text(QStringLiteral("CH1")), QStringLiteral("25"));
    }
}

TEST(GroupCommands, ClosedPortStillPreparesTheControl) {
    GroupsWorld w;
    // Starts the window with the port left closed.
    w.start(false);
    w.form().UserTyped(QStringLiteral("random_ID"), QStringLiteral("4711"));
    EXPECT_TRUE(w.press("Command29").empty());
    // The box is blanked before the port is found closed, in the same order as with an invalid
    // address, so the old 4711 cannot pass for a new reading.
    EXPECT_EQ(w.form().text(QStringLiteral("random_ID")), QStringLiteral(" "));
    EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("串口未打开!")});
}

}  // namespace
}  // namespace tqm::testing
