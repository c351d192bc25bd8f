// The main window as the user sees it, in both views and both languages: no control lies on
// another, and no control's text is wider than the control.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTranslator>
#include <memory>

#include "app/startup/app_options.h"
#include "main_window_world.h"

namespace tqm::testing {
namespace {

// A control of the window: a named widget that is no part of another (a combo's list, a
// scroll area's viewport), shown.
bool IsControl(const QWidget* w) {
    return !w->isWindow() && w->isVisible() && !w->objectName().isEmpty() &&
           !w->objectName().startsWith(QLatin1String("qt_"));
}

QString Describe(const QWidget* w) {
    const QRect r = w->geometry();
    return QStringLiteral("%1 (%2,%3 %4×%5)")
        .arg(w->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// The window's own layout puts these on one another: the monitor's clear button on the
// monitor's corner, and the auto-send and LED lights on the right edge of their groups.
bool LaidOnPurpose(const QWidget* a, const QWidget* b) {
    static const std::pair<const char*, const char*> kPairs[] = {
        {"txtMonitor", "Command23"}, {"Frame4", "autosenden"}, {"Frame9", "LEDEN"}};
    for (const auto& [x, y] : kPairs) {
        if ((a->objectName() == QLatin1String(x) && b->objectName() == QLatin1String(y)) ||
            (a->objectName() == QLatin1String(y) && b->objectName() == QLatin1String(x)))
            return true;
    }
    return false;
}

// Every pair of controls with one parent whose rectangles share a pixel.
QStringList Overlaps(QWidget* parent) {
    QStringList found;
    QList<QWidget*> controls;
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (IsControl(w))
            controls << w;
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->geometry().intersects(controls[j]->geometry()) &&
                !LaidOnPurpose(controls[i], controls[j]))
                found << Describe(controls[i]) + QStringLiteral(" / ") + Describe(controls[j]);
        }
        found << Overlaps(controls[i]);
    }
    return found;
}

int WidestLine(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// The room a control gives its text, as its style draws it, and the texts it shows there.
struct TextRoom {
    int width = 0;
    QStringList texts;
};

std::optional<TextRoom> RoomOf(QWidget* w) {
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        return TextRoom{b->style()->subElementRect(QStyle::SE_PushButtonContents, &o, b).width(),
                        {b->text()}};
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        o.editable = c->isEditable();
        const QRect field =
            c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        TextRoom room{field.width(), {}};
        for (int i = 0; i < c->count(); ++i)
            room.texts << c->itemText(i);
        return room;
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // The title may take the frame's width less the indent the style gives it each side.
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label =
            g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
        return TextRoom{g->width() - 2 * std::max(0, label.left()), {g->title()}};
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // A wrapped label fits when each word fits its width and its lines fit its height.
        TextRoom room{l->contentsRect().width(), {}};
        room.texts = l->wordWrap() ? l->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                   : QStringList{l->text()};
        return room;
    }
    return std::nullopt;
}

QStringList ClippedTexts(QWidget* window) {
    QStringList found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!IsControl(w))
            continue;
        const std::optional<TextRoom> room = RoomOf(w);
        if (!room)
            continue;
        for (const QString& text : room->texts) {
            const int need = WidestLine(w->fontMetrics(), text);
            if (need > room->width)
                found << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                             .arg(w->objectName(), text)
                             .arg(need)
                             .arg(room->width);
        }
        if (auto* l = qobject_cast<QLabel*>(w);
            l != nullptr && l->wordWrap() && l->heightForWidth(l->width()) > l->height())
            found << QStringLiteral("%1: \"%2\" needs %3 px high, has %4")
                         .arg(w->objectName(), l->text())
                         .arg(l->heightForWidth(l->width()))
                         .arg(l->height());
    }
    return found;
}

struct Look {
    QString language;
    bool extended;
};

class MainWindowLayout : public ::testing::TestWithParam<Look> {
  protected:
    void SetUp() override {
        translator_ = MakeTranslator(GetParam().language);
        if (translator_)
            QCoreApplication::installTranslator(translator_.get());
        frmMain& window = world_.show();
        window.setExtendedView(GetParam().extended);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        if (translator_)
            QCoreApplication::removeTranslator(translator_.get());
    }
    MainWindowWorld world_;
    std::unique_ptr<QTranslator> translator_;
};

TEST_P(MainWindowLayout, NoControlLiesOnAnother) {
    const QStringList overlaps = Overlaps(world_.window);
    EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(QLatin1Char('\n')).toStdString();
}

TEST_P(MainWindowLayout, NoTextIsWiderThanItsControl) {
    const QStringList clipped = ClippedTexts(world_.window);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    BothViewsBothLanguages, MainWindowLayout,
    ::testing::Values(Look{kLanguageChinese, false}, Look{kLanguageChinese, true},
                      Look{kLanguageEnglish, false}, Look{kLanguageEnglish, true}),
    [](const ::testing::TestParamInfo<Look>& p) {
        return (p.param.language + (p.param.extended ? "_extended" : "_normal")).toStdString();
    });

}  // namespace
}  // namespace tqm::testing
