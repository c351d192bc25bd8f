// The groups' controls: that the tables of buttons and replies fit them, and that they stand
// where a technician can use them (or are hidden where they must be).

#include <gtest/gtest.h>

#include <QSet>

#include "groups_world.h"
#include "window/group_tables.h"
#include "window/group_values.h"
#include "window/parameter_groups.h"

namespace tqm::testing {
namespace {

// Checks the tables of controls, buttons and decoding rules against each other, then the state of
// a window just started. Most tests take a name from one table and look it up with Row, which
// gives the first control of that name, or null when there is none. Frames and their children are
// linked by name as well, through the parent field, and an empty parent means the control stands
// on the window itself. No serial traffic is played here; only the start test builds a
// GroupsWorld.
const ControlSpec* Row(const QString& name) {
    for (const ControlSpec& c : GroupControls())
        if (c.name == name)
            return &c;
    return nullptr;
}

// Edges are half open, so controls that merely touch do not overlap: with one ending at 100 and
// the next starting at 100, the test 100 < 100 fails.
struct Rect {
    int left, top, right, bottom;
    bool overlaps(const Rect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};
// Positions count from the parent's corner, so two of these rectangles can be compared only when
// both controls have the same parent.
Rect Bounds(const ControlSpec& c) {
    return {c.left, c.top, c.left + c.width, c.top + c.height};
}

TEST(GroupControls, EveryButtonHasARowAndEveryRowItsControls) {
    QSet<QString> buttonsWithRows;
    for (const ButtonRow& b : GroupButtons()) {
        const QString name = QString::fromLatin1(b.button);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(buttonsWithRows.contains(name)) << "two rows";
        buttonsWithRows.insert(name);
        const ControlSpec* button = Row(name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->kind, ControlKind::Button);
        // A row may have no control; such a button needs only its own entry in the table.
        if (b.control) {
            const ControlSpec* target = Row(QString::fromLatin1(b.control));
            ASSERT_NE(target, nullptr);
            // A button works on the control of its own group; the indicators stand alone.
            if (target->kind != ControlKind::Oval) {
                EXPECT_EQ(target->parent, button->parent);
            }
        }
    }
    // The loop above starts from the rows and cannot notice a button that has none, so this one
    // goes the other way.
    for (const ControlSpec& c : GroupControls())
        if (c.kind == ControlKind::Button) {
            EXPECT_TRUE(buttonsWithRows.contains(c.name)) << c.name.toStdString();
        }
}

// Each button's row carries how its reply is shown: a read fills the control it prepared, with
// the kind of control the way of showing needs; a write's echo is shown as the read of the same
// register shows it.
TEST(GroupControls, EveryDecodingRuleFillsAControlOfItsKind) {
    for (const ButtonRow& b : GroupButtons()) {
        SCOPED_TRACE(b.button);
        const Decoding& d = b.decoding;
        if (d.how == Shown::Nothing || d.how == Shown::ResetEcho) {
            EXPECT_EQ(d.control, nullptr);
            continue;
        }
        ASSERT_NE(d.control, nullptr);
        const ControlSpec* target = Row(QString::fromLatin1(d.control));
        ASSERT_NE(target, nullptr);
        switch (d.how) {
            case Shown::ListEntry:
                EXPECT_TRUE(target->kind == ControlKind::List ||
                            target->kind == ControlKind::Combo);
                break;
            case Shown::Indicator:
                EXPECT_EQ(target->kind, ControlKind::Oval);
                break;
            default:
                EXPECT_EQ(target->kind, ControlKind::TextBox);
        }
        ASSERT_TRUE(b.request.sends);
        if (b.request.function == kReadHolding) {
            ASSERT_NE(b.control, nullptr);
            EXPECT_STREQ(b.control, d.control) << "the read prepares the control it fills";
            continue;
        }
        const ButtonRow* read = nullptr;
        for (const ButtonRow& r : GroupButtons())
            if (r.request.sends && r.request.function == kReadHolding &&
                r.request.reg == b.request.reg)
                read = &r;
        ASSERT_NE(read, nullptr) << "a write shown where no read shows its register";
        EXPECT_EQ(read->decoding.how, d.how);
        EXPECT_EQ(read->decoding.part, d.part);
        EXPECT_STREQ(read->decoding.control, d.control);
    }
}

TEST(GroupControls, ControlsSitInsideTheirFramesWithoutOverlapping) {
    QSet<QString> seen;
    for (const ControlSpec& c : FrmMainControls()) {
        EXPECT_FALSE(seen.contains(c.name)) << "duplicate " << c.name.toStdString();
        seen.insert(c.name);
    }
    // Holds the controls already passed, in table order. It proves that a frame precedes its
    // children and lets each pair be compared once. The search goes by address, so GroupControls()
    // must hand out the same objects on every call.
    std::vector<const ControlSpec*> done;
    for (const ControlSpec& c : GroupControls()) {
        SCOPED_TRACE(c.name.toStdString());
        if (!c.parent.isEmpty()) {
            const ControlSpec* frame = Row(c.parent);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->kind, ControlKind::Frame);
            EXPECT_TRUE(std::find(done.begin(), done.end(), frame) != done.end())
                << "child before its frame";
            EXPECT_GE(c.left, 0);
            EXPECT_GE(c.top, 0);
            // The frame's width is the limit, not its right edge, because the child's left is
            // measured from the frame.
            EXPECT_LE(c.left + c.width, frame->width);
            EXPECT_LE(c.top + c.height, frame->height);
        }
        // Only the later control of a pair is exempt as an indicator, so an indicator must follow
        // the groups it stands over in the table.
        for (const ControlSpec* other : done)
            // The indicators stand on the window over the area of their groups on purpose.
            if (other->parent == c.parent && c.kind != ControlKind::Oval) {
                EXPECT_FALSE(Bounds(c).overlaps(Bounds(*other))) << other->name.toStdString();
            }
        done.push_back(&c);
    }
}

// The window is 10665 twips wide: what lies beyond it, and the sensor group under the parity
// group, are built but hidden; everything shown lies inside the window.
TEST(GroupControls, HiddenGroupsAreExactlyTheOnesTheWindowDoesNotShow) {
    const QSet<QString> hidden{"Frame10", "Frame9", "Frame4", "Frame12", "LEDEN", "autosenden"};
    for (const ControlSpec& c : GroupControls()) {
        SCOPED_TRACE(c.name.toStdString());
        if (!c.parent.isEmpty()) {
            EXPECT_TRUE(c.visible);  // hidden with their frame only
            continue;
        }
        // Works in both directions: a listed control that is shown fails, and so does an unlisted
        // one that is hidden.
        EXPECT_EQ(c.visible, !hidden.contains(c.name));
        if (c.visible) {
            EXPECT_LE(c.left + c.width, kFrmMainWidthTwips);
            EXPECT_LE(c.top + c.height, kFrmMainHeightTwips);
        }
    }
    // Counts the hidden controls that start at or past the right edge. The set has six names, so
    // the expected five leave one that is hidden although it starts within the window's width.
    int beyond = 0;
    for (const QString& name : hidden)
        beyond += Row(name)->left >= kFrmMainWidthTwips;
    EXPECT_EQ(beyond, 5);  // three groups and both indicators
}

TEST(GroupControls, WindowStartsWithNothingSelectedAndNeutralIndicators) {
    GroupsWorld w;
    w.start(false);
    FormState& f = w.form();
    EXPECT_EQ(f.text(QStringLiteral("Slaveaddr")), QStringLiteral("0"));
    for (const char* list : {"bt", "usart_PS", "usart_stop", "sensor_TYPE", "LEDMS", "protocol"})
        EXPECT_EQ(f.listIndex(QString::fromLatin1(list)), -1) << list;
    // The prompt is only text in the box: the index stays -1 and nothing counts as picked.
    for (const char* combo : {"LEDMS", "protocol"}) {
        EXPECT_EQ(f.text(QString::fromLatin1(combo)), QStringLiteral("请选择"));
        EXPECT_FALSE(f.picked(QString::fromLatin1(combo)));
    }
    EXPECT_EQ(f.fillColour(QStringLiteral("LEDEN")), kButtonTextColour);
    EXPECT_EQ(f.fillColour(QStringLiteral("autosenden")), 0x00404040u);
    EXPECT_FALSE(f.visible(QStringLiteral("Frame12")));
    EXPECT_FALSE(f.visible(QStringLiteral("LEDEN")));
    EXPECT_TRUE(f.visible(QStringLiteral("Frame6")));
}

// The position of an entry is the value on the line, so the entries and their order matter.
TEST(GroupControls, ListEntriesStandAtTheirRegisterValues) {
    // Positions count from 0, so "9600" answers to 5 and "115200" to 11. The two unsupported
    // entries at the head of the rates hold places 0 and 1; without them "1200" would move from 2
    // to 0 and every later rate with it.
    const std::pair<const char*, QStringList> lists[] = {
        {"bt",
         {"不支持", "不支持", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000",
          "57600", "115200"}},
        {"usart_PS", {"NONE", "ODD", "EVEN"}},
        {"usart_stop", {"1.0", "2.0"}},
        {"sensor_TYPE", {"DS18B20", "SHT20", "SHT30", "SHT40"}},
        {"LEDMS", {"关闭", "模式1", "模式2"}},
        {"protocol", {"协议1", "协议2"}},
    };
    for (const auto& [name, items] : lists) {
        const ControlSpec* c = Row(QString::fromLatin1(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->items, items) << name;
    }
    // The decoding test accepts either a list or a combo, so the exact kind is settled here.
    EXPECT_EQ(Row(QStringLiteral("LEDMS"))->kind, ControlKind::Combo);
    EXPECT_EQ(Row(QStringLiteral("protocol"))->kind, ControlKind::Combo);
    EXPECT_EQ(Row(QStringLiteral("bt"))->kind, ControlKind::List);
}

}  // namespace
}  // namespace tqm::testing
