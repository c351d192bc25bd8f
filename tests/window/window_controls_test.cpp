/*
 * Checks a fixed table of control rows and FormState, the live state built from such rows. The
 * WindowControls tests look rows up by name and compare them with expected values. Each FormState
 * test builds its own form from the four rows of SmallForm, drives it through setters or user
 * actions and reads the result back. EventLog records the signals where their number and order
 * matter.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "window/control_spec.h"
#include "window/form_state.h"

namespace tqm {
namespace {

// Rows are filled by position, so the field order must match kWindowRows. The strings are UTF-8
// and are converted before they are compared.
struct Expected {
    const char* name;
    ControlKind kind;
    const char* parent;
    int left, top, width, height;
    const char* text;
    double fontSize;
    const char* toolTip;
    bool visible;
};

// The window's own controls as the technician sees them.
const Expected kWindowRows[] = {
    {"Label5", ControlKind::Label, "", 225, 120, 10200, 615, "TQM8LK 调试软件", 27.75, "", true},
    {"Frame1", ControlKind::Frame, "", 240, 840, 3810, 1095, "通迅口", 9, "", true},
    {"ComboPort", ControlKind::List, "Frame1", 120, 240, 975, 300, "", 9, "", true},
    {"Combt", ControlKind::List, "Frame1", 1200, 240, 1215, 330, "", 10.5, "不支持43000", true},
    {"StopBit", ControlKind::List, "Frame1", 2520, 240, 1215, 330, "", 10.5,
     "PC端停止位不支持1.5位", true},
    {"Parity", ControlKind::List, "Frame1", 2520, 600, 1215, 330, "", 10.5, "校验", true},
    {"cmdOpenPort", ControlKind::Button, "Frame1", 1440, 585, 585, 345, "打开", 9, "", true},
    {"cmdClosePort", ControlKind::Button, "Frame1", 480, 600, 555, 345, "关闭", 9, "", true},
    {"Command1", ControlKind::Button, "Frame1", 4200, 225, 1335, 735, "自动查找", 0, "请先关闭串口",
     false},
    {"txtMonitor", ControlKind::TextBox, "", 240, 6435, 10290, 1605, "本软件不支持43000波特率\r\n",
     9, "", true},
    {"Command23", ControlKind::Button, "", 9360, 6360, 825, 330, "CLR", 0, "", true},
};

TEST(WindowControls, EveryRowOfTheWindowStandsAsDrawn) {
    for (const Expected& e : kWindowRows) {
        SCOPED_TRACE(e.name);
        const ControlSpec* c = FindControl(QString::fromUtf8(e.name));
        // Stops the whole test at a missing control, because every check below dereferences the
        // pointer.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, e.kind);
        EXPECT_EQ(c->parent, QString::fromUtf8(e.parent));
        EXPECT_EQ(c->left, e.left);
        EXPECT_EQ(c->top, e.top);
        EXPECT_EQ(c->width, e.width);
        EXPECT_EQ(c->height, e.height);
        EXPECT_EQ(c->text, QString::fromUtf8(e.text));
        // Exact comparison works here because sizes such as 27.75 and 10.5 have exact binary
        // forms.
        EXPECT_EQ(c->fontSize, e.fontSize);
        EXPECT_EQ(c->toolTip, QString::fromUtf8(e.toolTip));
        EXPECT_EQ(c->visible, e.visible);
    }
}

TEST(WindowControls, ListsCarryTheirEntriesInOrder) {
    // The order matters because the port panel tests store the rate as a 0-based index: 5 means
    // 9600 and 10 means 57600.
    EXPECT_EQ(FindControl("Combt")->items,
              (QStringList{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "43000",
                           "56000", "57600", "115200"}));
    EXPECT_EQ(FindControl("StopBit")->items, (QStringList{"1", "2"}));
    EXPECT_EQ(FindControl("Parity")->items, (QStringList{"None", "Odd", "Even", "MASK", "SPACE"}));
    // The table holds no ports; the port panel tests expect this list to be filled when the window
    // loads.
    EXPECT_TRUE(FindControl("ComboPort")->items.isEmpty());
}

TEST(WindowControls, TitleIsBoldBlueAndCentred) {
    const ControlSpec* t = FindControl("Label5");
    EXPECT_TRUE(t->bold);
    EXPECT_EQ(t->align, TextAlign::Center);
    EXPECT_EQ(t->foreColour.role, ColourRole::Fixed);
    // Blue is the high byte in this BGR value; read as RGB the same number would be red.
    EXPECT_EQ(t->foreColour.bgr, 0x00FF0000u);
}

TEST(WindowControls, MonitorIsMultiLineWithAScrollBar) {
    const ControlSpec* m = FindControl("txtMonitor");
    EXPECT_TRUE(m->multiline);
    EXPECT_TRUE(m->verticalScrollBar);
}

TEST(WindowControls, NamesAreUniqueAndParentsComeFirst) {
    // Holds only the rows already passed, so a parent listed after its child fails just as a
    // missing one does.
    QSet<QString> seen;
    for (const ControlSpec& c : FrmMainControls()) {
        EXPECT_FALSE(seen.contains(c.name)) << c.name.toStdString();
        if (!c.parent.isEmpty()) {
            EXPECT_TRUE(seen.contains(c.parent)) << c.name.toStdString();
        }
        seen.insert(c.name);
        // Compares addresses, not contents: the lookup must return the very element of the list
        // that FrmMainControls hands out.
        EXPECT_EQ(FindControl(c.name), &c);
    }
    EXPECT_EQ(FindControl("NoSuchControl"), nullptr);
}

TEST(WindowControls, WindowKeepsItsSize) {
    // At 1440 twips to the inch and 96 dpi, 15 twips make a pixel, so the window is 711 by 546
    // pixels.
    EXPECT_EQ(kFrmMainWidthTwips, 10665);
    EXPECT_EQ(kFrmMainHeightTwips, 8190);
    EXPECT_EQ(kFrmMainFontSize, 14.25);
}

// ---- FormState on its own ----

std::vector<ControlSpec> SmallForm() {
    std::vector<ControlSpec> rows(4);
    rows[0].name = "list";
    rows[0].kind = ControlKind::List;
    rows[0].items = QStringList{"a", "b", "c"};
    rows[1].name = "combo";
    rows[1].kind = ControlKind::Combo;
    // Matches neither entry, so the combo starts with text but without a pick.
    rows[1].text = "请选择";
    rows[1].items = QStringList{"x", "y"};
    rows[2].name = "box";
    rows[2].kind = ControlKind::TextBox;
    rows[2].text = "0";
    rows[3].name = "hidden";
    rows[3].kind = ControlKind::Button;
    rows[3].visible = false;
    return rows;
}

struct EventLog {
    // The lambdas capture this, so the log must not be copied or moved while the form can still
    // raise events.
    explicit EventLog(FormState& f) {
        f.Changed.connect([this](const QString& n) { changed << n; });
        f.SelectionChanged.connect([this](const QString& n) { selected << n; });
        f.Appended.connect([this](const QString& n, const QString& c) { appended << n + ":" + c; });
    }
    QStringList changed, selected, appended;
};

TEST(FormState, StartsFromTheRows) {
    FormState f(SmallForm());
    EXPECT_EQ(f.text("combo"), "请选择");
    EXPECT_FALSE(f.picked("combo"));
    EXPECT_EQ(f.listIndex("list"), -1);
    EXPECT_EQ(f.listCount("list"), 3);
    EXPECT_EQ(f.text("box"), "0");
    EXPECT_FALSE(f.visible("hidden"));
    // Visible and enabled are separate flags: hiding a control does not disable it.
    EXPECT_TRUE(f.enabled("hidden"));
}

TEST(FormState, ListSelectionOutsideTheListSelectsNothing) {
    struct Case {
        int index;
        int expectIndex;
        const char* expectText;
    } cases[] = {{0, 0, "a"}, {2, 2, "c"}, {3, -1, ""}, {-1, -1, ""}, {-7, -1, ""}, {99, -1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        FormState f(SmallForm());
        // Selects "b" first, so a result of -1 proves that the bad index cleared a selection and
        // did not merely leave the initial state.
        f.setListIndex("list", 1);
        f.setListIndex("list", c.index);
        EXPECT_EQ(f.listIndex("list"), c.expectIndex);
        EXPECT_EQ(f.text("list"), c.expectText);
    }
}

TEST(FormState, ComboCountsOnlyAPickedEntry) {
    FormState f(SmallForm());
    f.UserPicked("combo", 1);
    EXPECT_TRUE(f.picked("combo"));
    EXPECT_EQ(f.text("combo"), "y");
    // Typing an entry's very text is still typing.
    f.UserTyped("combo", "x");
    EXPECT_FALSE(f.picked("combo"));
    EXPECT_EQ(f.listIndex("combo"), -1);
    EXPECT_EQ(f.text("combo"), "x");
    f.setListIndex("combo", 0);
    EXPECT_TRUE(f.picked("combo"));
    // Selecting nothing shows nothing: the entry must not stay in the box as if chosen.
    f.setListIndex("combo", -1);
    EXPECT_EQ(f.text("combo"), "");
    EXPECT_FALSE(f.picked("combo"));
    f.UserTyped("combo", "typed");
    f.setListIndex("combo", 5);  // no such entry
    EXPECT_EQ(f.text("combo"), "");
    EXPECT_EQ(f.listIndex("combo"), -1);
}

TEST(FormState, ListAcceptsOnlyItsOwnEntries) {
    FormState f(SmallForm());
    f.UserTyped("list", "b");  // a drop-down list cannot be typed into
    EXPECT_EQ(f.listIndex("list"), -1);
    // On a list, setText selects the entry with that text, here index 2; text without a match
    // clears the selection instead of keeping the old one.
    f.setText("list", "c");
    EXPECT_EQ(f.listIndex("list"), 2);
    f.setText("list", "zz");
    EXPECT_EQ(f.listIndex("list"), -1);
    EXPECT_EQ(f.text("list"), "");
}

TEST(FormState, NewItemsSelectNothingAndDropTheirToolTips) {
    FormState f(SmallForm());
    f.setItemToolTips("list", {"ta", "tb", "tc"});
    // Index 2 would lie past the end of the two new entries, so keeping the old selection would
    // leave it pointing at nothing.
    f.setListIndex("list", 2);
    f.setItems("list", {"COM1", "COM2"});
    EXPECT_EQ(f.listIndex("list"), -1);
    EXPECT_EQ(f.text("list"), "");
    EXPECT_TRUE(f.itemToolTips("list").isEmpty());
    EXPECT_EQ(f.items("list"), (QStringList{"COM1", "COM2"}));
}

TEST(FormState, EventsNameTheControlAndComeOnlyForChanges) {
    FormState f(SmallForm());
    EventLog log(f);
    f.setListIndex("list", 1);
    f.setListIndex("list", 1);
    f.setEnabled("box", false);
    f.setEnabled("box", false);
    f.setText("box", "0");  // unchanged
    f.AppendText("box", "12");
    f.UserPicked("combo", 0);
    // One entry each from the first setListIndex, the first setEnabled and UserPicked. The
    // repeated calls and the unchanged text add nothing, and AppendText raises Appended instead of
    // Changed.
    EXPECT_EQ(log.changed, (QStringList{"list", "box", "combo"}));
    EXPECT_EQ(log.selected, (QStringList{"list", "combo"}));
    EXPECT_EQ(log.appended, (QStringList{"box:12"}));
    EXPECT_EQ(f.text("box"), "012");
}

TEST(FormState, UnknownNamesChangeNothingReadAsEmptyAndAreReported) {
    // Taking the names empties the list, so leftovers from earlier tests cannot mix with the one
    // name expected at the end.
    TakeUnknownControlNames();
    FormState f(SmallForm());
    EventLog log(f);
    // The same unknown name goes through eight calls from here on, yet the final list must hold it
    // once.
    f.setText("nope", "x");
    f.setListIndex("nope", 0);
    f.setEnabled("nope", false);
    f.AppendText("nope", "x");
    f.UserPicked("nope", 0);
    EXPECT_FALSE(f.has("nope"));
    EXPECT_EQ(f.text("nope"), "");
    EXPECT_EQ(f.listIndex("nope"), -1);
    EXPECT_TRUE(log.changed.isEmpty());
    EXPECT_TRUE(log.appended.isEmpty());
    // Reported once, not skipped quietly: the tests' check and a start-up log show it.
    EXPECT_EQ(TakeUnknownControlNames(), QStringList{"nope"});
}

}  // namespace
}  // namespace tqm
