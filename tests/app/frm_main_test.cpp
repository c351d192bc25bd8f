/*
 * Checks the main window in a simulated world: its layout, the serial port panel, the link between
 * widgets and form state, the monitor, the indicators and closing. A test sets up the world, calls
 * show() to get the window, acts through clicks, keys or the form state, and compares widgets,
 * recorded dialogs, stored settings and bytes written to the port. Replies and port loss need
 * simulated time, so such tests advance the scheduler before they look. Tests that loop over cases
 * build a new world for each case, so nothing carries over from the one before.
 */
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QFocusEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <utility>

#include "app/widgets/app_fonts.h"
#include "app/widgets/form_widgets.h"
#include "app/widgets/oval_widget.h"
#include "app/widgets/twips.h"
#include "app/windows/main_menu.h"
#include "main_window_world.h"
#include "window/control_spec.h"

namespace tqm::testing {
namespace {

// gtest makes a new fixture for each test, so settings, ports and dialogs start fresh. Stored
// settings and identity have to be changed before show() to be seen at start-up.
class FrmMainTest : public ::testing::Test {
  protected:
    MainWindowWorld w;
};

// The row's position counts from its parent, so the result compares directly with a child widget's
// geometry().
QRect TwipsRect(const ControlSpec& r, double dpi) {
    return TwipsToPixels(r.left, r.top, r.width, r.height, dpi);
}

TEST_F(FrmMainTest, WindowFrameCaptionFontAndSize) {
    frmMain& win = w.show();
    EXPECT_EQ(win.windowTitle(), QStringLiteral("TQM8LK 调试软件 V1.0"));
    const double dpi = LogicalDpi(&win);
    // The menu bar, below it the form at its size, below that the status line, each across
    // the window's width.
    const QSize form(TwipsToPixels(10665, dpi), TwipsToPixels(8190, dpi));
    // The heights of the menu bar and status line depend on font and style, so they are read from
    // the window and only required to be above zero. The form's size is fixed in twips: 711 by 546
    // pixels at 96 dpi.
    const QRect menu = win.menu().bar()->geometry();
    EXPECT_EQ(menu, QRect(0, 0, form.width(), menu.height()));
    EXPECT_GT(menu.height(), 0);
    EXPECT_EQ(win.formArea()->geometry(), QRect(QPoint(0, menu.height()), form));
    const QRect status = win.statusLine()->geometry();
    EXPECT_EQ(status, QRect(0, menu.height() + form.height(), form.width(), status.height()));
    EXPECT_GT(status.height(), 0);
    const QSize expected(form.width(), menu.height() + form.height() + status.height());
    EXPECT_EQ(win.size(), expected);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(win.minimumSize(), expected);
    EXPECT_EQ(win.maximumSize(), expected);
    EXPECT_FALSE(win.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(win.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(win.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(win.font().families(), ToolFontFamilies());
    EXPECT_DOUBLE_EQ(win.font().pointSizeF(), 14.25);
    EXPECT_TRUE(win.windowIcon().availableSizes().contains(QSize(24, 24)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres are whole pixels, so odd sizes can shift them slightly; a total of two pixels across
    // both axes is allowed.
    EXPECT_LE((win.geometry().center() - screen.center()).manhattanLength(), 2);
}

// The caption names the host of the homepage the build was given, in capitals, and nothing
// in its place without one: no port, path or scheme of the address.
TEST(FrmMainCaptionTest, NamesTheHomepagesHostOnly) {
    // The last case carries a scheme, a port, a path and mixed case, of which just the host may
    // reach the caption, in capitals.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("TQM8LK 调试软件 V1.0")},
        {QStringLiteral("https://tqm8lk.test"), QStringLiteral("TQM8LK 调试软件 TQM8LK.TEST V1.0")},
        {QStringLiteral("http://Sensors.Maker.test:8080/tools/tqm8lk/"),
         QStringLiteral("TQM8LK 调试软件 SENSORS.MAKER.TEST V1.0")},
    };
    for (const auto& [homepage, caption] : cases) {
        SCOPED_TRACE(homepage.toStdString());
        MainWindowWorld w;
        // The identity has to be in place before show(), because the caption is read straight from
        // the shown window.
        w.identity = AppIdentity(homepage, QStringLiteral("/usr/share/doc/tqm8lk/README.html"));
        EXPECT_EQ(w.show().windowTitle(), caption);
    }
}

TEST_F(FrmMainTest, TwipsBecomePixelsAtTheLogicalDpi) {
    // An inch has 1440 twips, so pixels are twips * dpi / 1440: 10665 * 96 / 1440 = 711. At 144
    // dpi the same width is 1066.5 and has to round up to 1067.
    EXPECT_EQ(TwipsToPixels(10665, 96), 711);
    EXPECT_EQ(TwipsToPixels(8190, 96), 546);
    EXPECT_EQ(TwipsToPixels(15, 96), 1);
    EXPECT_EQ(TwipsToPixels(1440, 144), 144);
    EXPECT_EQ(TwipsToPixels(10665, 144), 1067);
}

// Every row of the control table has its widget, of its kind, at its place (relative to its
// frame), with its font, tool tip, caption or items, shown or hidden as the row says.
TEST_F(FrmMainTest, EveryControlRowIsAWidgetAtItsPlace) {
    frmMain& win = w.show();
    const double dpi = LogicalDpi(&win);
    for (const ControlSpec& row : FrmMainControls()) {
        SCOPED_TRACE(row.name.toStdString());
        QWidget* widget = win.control(row.name);
        ASSERT_NE(widget, nullptr);
        // The object name ties the widget to its table row, and later failure messages print it.
        EXPECT_EQ(widget->objectName(), row.name);
        // The window's own rows stand in its form area, below the menu bar.
        QWidget* parent = row.parent.isEmpty() ? win.formArea() : win.control(row.parent);
        QRect place = TwipsRect(row, dpi);
        if (row.name == QStringLiteral("Command1")) {
            // Its place lies past the right edge of Frame1, which would clip it: the window
            // holds it, at the head of the extended view's column.
            parent = win.formArea();
            place = TwipsToPixels(11160, 1065, row.width, row.height, dpi);
        }
        EXPECT_EQ(widget->parentWidget(), parent);
        EXPECT_EQ(widget->geometry(), place);
        // A row without a font size of its own takes the window's 14.25 points.
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), row.fontSize > 0 ? row.fontSize : 14.25);
        EXPECT_EQ(widget->font().bold(), row.bold);
        EXPECT_EQ(widget->font().families(), ToolFontFamilies());
        // A row without a tool tip is not checked, so a widget may get one from elsewhere.
        if (!row.toolTip.isEmpty()) {
            EXPECT_EQ(widget->toolTip(), row.toolTip);
        }
        // Visibility is asked relative to the parent. Plain isVisible() would be false for every
        // control inside a hidden frame, whatever its own row says.
        EXPECT_EQ(widget->isVisibleTo(parent), row.visible);

        switch (row.kind) {
            case ControlKind::Frame:
                ASSERT_NE(qobject_cast<QGroupBox*>(widget), nullptr);
                EXPECT_EQ(qobject_cast<QGroupBox*>(widget)->title(), row.text);
                break;
            case ControlKind::Label:
                ASSERT_NE(qobject_cast<QLabel*>(widget), nullptr);
                EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), row.text);
                break;
            case ControlKind::Button:
                ASSERT_NE(qobject_cast<QPushButton*>(widget), nullptr);
                EXPECT_EQ(qobject_cast<QPushButton*>(widget)->text(), row.text);
                break;
            case ControlKind::TextBox:
                // A multi-line box is a different widget class, and the alignment is compared for
                // single-line boxes alone.
                if (row.multiline) {
                    ASSERT_NE(qobject_cast<QPlainTextEdit*>(widget), nullptr);
                } else {
                    auto* edit = qobject_cast<QLineEdit*>(widget);
                    ASSERT_NE(edit, nullptr);
                    EXPECT_EQ(edit->alignment().testFlag(Qt::AlignHCenter),
                              row.align == TextAlign::Center);
                }
                break;
            case ControlKind::List:
            case ControlKind::Combo: {
                auto* box = qobject_cast<QComboBox*>(widget);
                ASSERT_NE(box, nullptr);
                // Both kinds are a QComboBox; whether text can be typed into it is what tells them
                // apart.
                EXPECT_EQ(box->isEditable(), row.kind == ControlKind::Combo);
                // The port list is filled from the ports that exist at run time, so its entries
                // cannot match the fixed table.
                if (row.name != QStringLiteral("ComboPort")) {
                    QStringList items;
                    for (int i = 0; i < box->count(); ++i)
                        items << box->itemText(i);
                    EXPECT_EQ(items, row.items);
                }
                break;
            }
            case ControlKind::Oval:
                EXPECT_NE(qobject_cast<OvalWidget*>(widget), nullptr);
                break;
        }
    }
}

TEST_F(FrmMainTest, PortPanelAndMonitorAsTheyStart) {
    frmMain& win = w.show();
    QComboBox* baud = w.combo("Combt");
    // Other tests pick rates by position: entry 5 is 9600 and entry 8 is 43000, so this order
    // matters beyond this test.
    ASSERT_EQ(baud->count(), 12);
    EXPECT_EQ(baud->itemText(8), QStringLiteral("43000"));
    EXPECT_EQ(baud->toolTip(), QStringLiteral("不支持43000"));
    // First run: no port selected, the baud list at "300", stop bits "1", parity "None".
    EXPECT_EQ(w.combo("ComboPort")->currentIndex(), -1);
    EXPECT_EQ(baud->currentText(), QStringLiteral("300"));
    EXPECT_EQ(w.combo("StopBit")->currentText(), QStringLiteral("1"));
    EXPECT_EQ(w.combo("Parity")->currentText(), QStringLiteral("None"));
    // The closing line break leaves an empty last line, where the next monitor text begins.
    EXPECT_EQ(w.monitor()->toPlainText(), QStringLiteral("本软件不支持43000波特率\n"));

    auto* title = qobject_cast<QLabel*>(win.control(QStringLiteral("Label5")));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(title->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 27.75);
    EXPECT_TRUE(title->font().bold());

    // Open sits inside the port frame: its place on the form is the frame's plus its own.
    const double dpi = LogicalDpi(&win);
    // The sums are 1680 and 1425 twips, which at 96 dpi is the point (112, 95). mapTo() adds up
    // the offsets of the button and its frame in the same way.
    EXPECT_EQ(w.button("cmdOpenPort")->mapTo(win.formArea(), QPoint(0, 0)),
              QPoint(TwipsToPixels(240 + 1440, dpi), TwipsToPixels(840 + 585, dpi)));
}

TEST_F(FrmMainTest, PortEntriesShowTheirDeviceAsToolTip) {
    w.show();
    QComboBox* ports = w.combo("ComboPort");
    // The ports are ordered by number; sorted as text, COM12 would come before COM3.
    ASSERT_EQ(ports->count(), 2);
    EXPECT_EQ(ports->itemText(0), QStringLiteral("COM3"));
    EXPECT_EQ(ports->itemText(1), QStringLiteral("COM12"));
    EXPECT_EQ(ports->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttySIM3"));
    EXPECT_EQ(ports->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB0"));
    // The box has no tip while nothing is selected, and takes over the entry's device path once
    // one is picked.
    EXPECT_TRUE(ports->toolTip().isEmpty());
    MainWindowWorld::pick(ports, 1);
    EXPECT_EQ(ports->toolTip(), QStringLiteral("/dev/ttyUSB0"));
}

// Which parts of the port panel are enabled. The last flag stands for the baud, stop bit and
// parity lists, which change together. A closed port gives {true, true, false, true}, an open one
// {false, false, true, false}.
struct PanelState {
    bool portList, open, close, lineLists;
};

// Uses non-fatal checks, so a single failure still reports the state of the whole panel.
void ExpectPanel(MainWindowWorld& w, PanelState s) {
    EXPECT_EQ(w.combo("ComboPort")->isEnabled(), s.portList);
    EXPECT_EQ(w.button("cmdOpenPort")->isEnabled(), s.open);
    EXPECT_EQ(w.button("cmdClosePort")->isEnabled(), s.close);
    EXPECT_EQ(w.combo("Combt")->isEnabled(), s.lineLists);
    EXPECT_EQ(w.combo("StopBit")->isEnabled(), s.lineLists);
    EXPECT_EQ(w.combo("Parity")->isEnabled(), s.lineLists);
}

TEST_F(FrmMainTest, OpenAndCloseFollowThePortState) {
    w.show();
    ExpectPanel(w, {true, true, false, true});
    w.openCom3();
    EXPECT_TRUE(w.ports.isOpen(3));
    EXPECT_TRUE(w.dialogs.shown.empty());
    ExpectPanel(w, {false, false, true, false});
    // The port is stored by its position counted from 1, so the first entry, COM3, is "1". The
    // baud rate is stored counted from 0, so "5" means 9600.
    EXPECT_EQ(w.settings.values.value(QStringLiteral("Config/ComPort")), QStringLiteral("1"));
    EXPECT_EQ(w.settings.values.value(QStringLiteral("Config/Baudrate")), QStringLiteral("5"));

    MainWindowWorld::click(w.button("cmdClosePort"));
    EXPECT_FALSE(w.ports.isOpen(3));
    ExpectPanel(w, {true, true, false, true});
}

// A failed Open is reported and leaves the panel usable for another try.
TEST_F(FrmMainTest, FailedOpenIsReportedAndThePanelStaysUsable) {
    struct Case {
        const char* what;
        SimulatedPorts::State state;
        const char* baud;
        QString message;
    };
    // In the first two cases the rate is fine and the port refuses; in the last two the port is
    // present and the rate is refused. The message shows which of the two stopped the opening.
    const Case cases[] = {
        {"busy", SimulatedPorts::State::Busy, "9600", QStringLiteral("串口打开失败!")},
        {"no access", SimulatedPorts::State::NoAccess, "9600", QStringLiteral("串口打开失败!")},
        {"43000", SimulatedPorts::State::Present, "43000", QStringLiteral("不支持该波特率!")},
        {"56000", SimulatedPorts::State::Present, "56000", QStringLiteral("不支持该波特率!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowWorld world;
        world.show();
        world.ports.setState(3, c.state);
        MainWindowWorld::pick(world.combo("ComboPort"), 0);
        MainWindowWorld::pick(world.combo("Combt"),
                              world.combo("Combt")->findText(QString::fromLatin1(c.baud)));
        MainWindowWorld::click(world.button("cmdOpenPort"));
        // This must be fatal, since the next check reads the first dialog by index.
        ASSERT_EQ(world.dialogs.shown.size(), 1u);
        // Just the start of the message is compared, so further detail may follow it.
        EXPECT_TRUE(world.dialogs.shown[0].text.startsWith(c.message))
            << world.dialogs.shown[0].text.toStdString();
        EXPECT_FALSE(world.ports.isOpen(3));
        ExpectPanel(world, {true, true, false, true});
        // The settings are stored at every Open, also a failed one.
        EXPECT_EQ(world.settings.values.value(QStringLiteral("Config/ComPort")),
                  QStringLiteral("1"));

        // Another rate (or the port freed) and the port opens.
        world.ports.setState(3, SimulatedPorts::State::Present);
        // Entry 5 is 9600. In the busy and no-access cases this leaves the rate as it was, so
        // there the freed port alone makes the difference.
        MainWindowWorld::pick(world.combo("Combt"), 5);
        MainWindowWorld::click(world.button("cmdOpenPort"));
        EXPECT_TRUE(world.ports.isOpen(3));
        ExpectPanel(world, {false, false, true, false});
    }
}

TEST_F(FrmMainTest, LostPortClosesThePanelAndReopensLater) {
    w.show();
    w.openCom3();
    ASSERT_TRUE(w.ports.isOpen(3));
    w.ports.unplug(3);
    // The window gets 200 ms of simulated time to notice the loss. The exact list comparison also
    // demands that it is reported once, not repeatedly.
    w.sched.advance(200);
    ASSERT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("串口已断开!")});
    ExpectPanel(w, {true, true, false, true});

    w.ports.plugIn(3);
    // Neither list is touched again: the port and rate chosen before the loss still have to be
    // selected.
    MainWindowWorld::click(w.button("cmdOpenPort"));
    EXPECT_TRUE(w.ports.isOpen(3));
    ExpectPanel(w, {false, false, true, false});
}

TEST_F(FrmMainTest, StoredSelectionsAreRestoredAndBadOnesSelectNothing) {
    struct Case {
        QString comPort, baudrate;
        int portIndex;
        QString baudText;
    };
    // The stored port counts from 1 and the rate from 0. With two ports, "2" selects index 1,
    // while "3" would be index 2 and selects nothing. A bad value in one setting does not spoil
    // the other: "3" with "11" still gives 115200, the last of the twelve rates.
    const Case cases[] = {
        {"2", "5", 1, "9600"},  {"3", "11", -1, "115200"},  // a port position beyond the list
        {"abc", "1.5", -1, ""},                             // not whole numbers
        {"0", "12", -1, ""},                                // beyond the baud list
        {"-1", "-3", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.comPort + "/" + c.baudrate).toStdString());
        MainWindowWorld world;
        // Settings are saved before show(), which is when they are restored.
        world.settings.SaveSetting("Config", "ComPort", c.comPort);
        world.settings.SaveSetting("Config", "Baudrate", c.baudrate);
        world.show();
        EXPECT_EQ(world.combo("ComboPort")->currentIndex(), c.portIndex);
        EXPECT_EQ(world.combo("Combt")->currentText(), c.baudText);
        // Unusable settings are dropped silently, without a message at start-up.
        EXPECT_TRUE(world.dialogs.shown.empty());
    }
}

TEST_F(FrmMainTest, TypingAndPickingReachTheFormState) {
    w.show();
    QLineEdit* address = w.line("Slaveaddr");
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("17"));
    EXPECT_EQ(w.form().text(QStringLiteral("Slaveaddr")), QStringLiteral("17"));

    // The flash-mode combo: typed text is not a choice, a picked entry is.
    QComboBox* leds = w.combo("LEDMS");
    EXPECT_EQ(leds->currentText(), QStringLiteral("请选择"));
    leds->lineEdit()->selectAll();
    // Typed through the input method, as Chinese text is entered.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("模式1"));
    QCoreApplication::sendEvent(leds->lineEdit(), &typed);
    EXPECT_EQ(w.form().text(QStringLiteral("LEDMS")), QStringLiteral("模式1"));
    EXPECT_FALSE(w.form().picked(QStringLiteral("LEDMS")));
    // Raising the signal by hand does not move the box itself. That the box shows the new entry
    // afterwards means the form state took the pick and wrote it back to the widget.
    emit leds->activated(2);
    EXPECT_TRUE(w.form().picked(QStringLiteral("LEDMS")));
    EXPECT_EQ(w.form().listIndex(QStringLiteral("LEDMS")), 2);
    EXPECT_EQ(leds->currentText(), QStringLiteral("模式2"));
    // Typing never adds an entry.
    QTest::keyClick(leds->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(leds->count(), 3);

    // The program's changes come back to the widgets.
    w.form().setText(QStringLiteral("CH1"), QStringLiteral("25.3"));
    EXPECT_EQ(w.line("CH1")->text(), QStringLiteral("25.3"));
    w.form().setListIndex(QStringLiteral("usart_PS"), 2);
    EXPECT_EQ(w.combo("usart_PS")->currentText(), QStringLiteral("EVEN"));
    // Index -1 is a valid value from the program and clears the selection.
    w.form().setListIndex(QStringLiteral("usart_PS"), -1);
    EXPECT_EQ(w.combo("usart_PS")->currentIndex(), -1);
}

// LEDMS and protocol in the real widget. QComboBox matches typed text to an entry when Enter is
// pressed or the box is left, and raises activated() as for a pick; typed text still counts
// for nothing. An entry picked from the drop-down is a value. A read empties the box at once,
// and its reply selects the module's entry.
TEST_F(FrmMainTest, ComboTypedTextIsNeverAPickEvenWhenQtMatchesIt) {
    w.show();
    w.openCom3();
    // With the port closed, a refused button could not be told from one that merely had nowhere to
    // send.
    ASSERT_TRUE(w.logic().oComm()->PortOpen());
    // One editable box with the button that writes its value, the button that reads it back, and
    // an entry together with its position in the list.
    struct Combo {
        const char* name;
        const char* set;
        const char* read;
        const char* entry;
        int index;
    };
    const Combo combos[] = {{"LEDMS", "Command10", "Command11", "模式1", 1},
                            {"protocol", "Command25", "Command28", "协议2", 1}};
    const QStringList selectFirst{QStringLiteral("请先选择\r\n")};
    for (const Combo& c : combos) {
        SCOPED_TRACE(c.name);
        QComboBox* box = w.combo(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString entry = QString::fromUtf8(c.entry);
        // Types the exact text of an existing entry, the case where Qt finds a match by itself.
        // The assertion inside leaves just the lambda, not the test.
        const auto type = [&] {
            box->lineEdit()->selectAll();
            QInputMethodEvent typed;
            typed.setCommitString(entry);
            QCoreApplication::sendEvent(box->lineEdit(), &typed);
            ASSERT_EQ(w.form().text(name), entry);
        };
        // Checks that typed text stays visible but is no choice: no index, the "select first"
        // message, and no new write on the port. Old dialogs are cleared first so that the
        // comparison sees this click alone.
        const auto refused = [&](const char* how) {
            SCOPED_TRACE(how);
            EXPECT_FALSE(w.form().picked(name));
            EXPECT_EQ(w.form().listIndex(name), -1);
            EXPECT_EQ(box->currentText(), entry);
            const std::size_t sent = w.ports.written(3).size();
            w.dialogs.shown.clear();
            w.button(c.set)->click();
            EXPECT_EQ(w.dialogs.texts(), selectFirst);
            EXPECT_EQ(w.ports.written(3).size(), sent);
        };

        type();
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        refused("Enter");

        type();
        // The event is sent straight to the edit field, so the step does not depend on the window
        // really having the focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box->lineEdit(), &out);
        refused("focus left");

        // This goes through the real drop-down list, where Return on the highlighted row counts as
        // a user's pick.
        box->showPopup();
        box->view()->setCurrentIndex(box->model()->index(c.index, 0));
        QTest::keyClick(box->view(), Qt::Key_Return);
        EXPECT_TRUE(w.form().picked(name));
        EXPECT_EQ(w.form().listIndex(name), c.index);
        const std::size_t sent = w.ports.written(3).size();
        w.dialogs.shown.clear();
        w.button(c.set)->click();
        EXPECT_TRUE(w.dialogs.shown.empty()) << w.dialogs.texts().join('|').toStdString();
        // One more write means that the request went out exactly once.
        EXPECT_EQ(w.ports.written(3).size(), sent + 1);
        // Gives the write exchange time to finish before the read is requested on the same port.
        w.sched.advance(1000);

        w.button(c.read)->click();
        // No simulated time has passed since the click, so the box is emptied by the request
        // itself. An old value therefore cannot be taken for the reply.
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(box->currentText(), QString());
        w.sched.advance(1000);
        // The reply brings back the entry that was just written, now as a real selection and not
        // as mere text.
        EXPECT_EQ(box->currentIndex(), c.index);
        EXPECT_EQ(box->currentText(), entry);
    }
}

TEST_F(FrmMainTest, BaudListGuardActsOnThePickInTheWidget) {
    w.show();
    QComboBox* bt = w.combo("bt");
    // A pick of entry 8 has to end at entry 5, in the form state as well as in the widget, so the
    // two cannot drift apart.
    MainWindowWorld::pick(bt, 8);
    EXPECT_EQ(w.form().listIndex(QStringLiteral("bt")), 5);
    EXPECT_EQ(bt->currentText(), QStringLiteral("9600"));
}

TEST_F(FrmMainTest, FocusLeavingAControlReachesTheLogic) {
    frmMain& win = w.show();
    win.activateWindow();
    // Keyboard focus is given within an active window; without this wait hasFocus() could be false
    // and no focus change would be seen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    QSignalSpy left(&win.widgets(), &FormWidgets::focusLeft);
    w.combo("bt")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(w.combo("bt")->hasFocus());
    // Moving the focus to the first box may itself have reported a control being left, so counting
    // starts from here.
    left.clear();
    w.line("Slaveaddr")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(left.count(), 1);
    // The signal names the control that lost the focus, not the one that gained it.
    EXPECT_EQ(left.at(0).at(0).toString(), QStringLiteral("bt"));
    w.line("just1")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(left.count(), 2);
    EXPECT_EQ(left.at(1).at(0).toString(), QStringLiteral("Slaveaddr"));
}

TEST_F(FrmMainTest, MonitorAppendsAtTheEndWithoutRewriting) {
    w.show();
    QPlainTextEdit* monitor = w.monitor();
    QTextDocument* doc = monitor->document();
    std::vector<std::pair<int, int>> removedAt;  // (position, removed) of each change
    // contentsChange reports how many characters an edit took out. Setting the whole text anew
    // would show up as a removal, while a pure append removes nothing.
    QObject::connect(doc, &QTextDocument::contentsChange,
                     [&](int pos, int removed, int) { removedAt.emplace_back(pos, removed); });

    for (int i = 0; i < 500; ++i)
        w.logic().AppendMonitor(QStringLiteral("line %1").arg(i));
    // The count must match as well: one document change for each appended line.
    ASSERT_EQ(removedAt.size(), 500u);
    for (const auto& change : removedAt)
        ASSERT_EQ(change.second, 0);
    EXPECT_EQ(doc->blockCount(), 2 + 500);
    EXPECT_EQ(doc->findBlockByNumber(1).text(), QStringLiteral("line 0"));
    EXPECT_EQ(doc->findBlockByNumber(500).text(), QStringLiteral("line 499"));
    // characterCount() includes the final paragraph separator, so the last cursor position is one
    // less.
    EXPECT_EQ(monitor->textCursor().position(), doc->characterCount() - 1);

    // CLR leaves one space, and the next line follows it.
    MainWindowWorld::click(w.button("Command23"));
    EXPECT_EQ(monitor->toPlainText(), QStringLiteral(" "));
    w.logic().AppendMonitor(QStringLiteral("发送: "));
    // Clearing leaves no line break, so the new text continues on the line with the space.
    EXPECT_EQ(monitor->toPlainText(), QStringLiteral(" 发送: \n"));
    EXPECT_EQ(monitor->textCursor().position(), doc->characterCount() - 1);
}

TEST_F(FrmMainTest, TemperatureReadThroughTheWindow) {
    w.show();
    w.openCom3();
    w.line("Slaveaddr")->selectAll();
    QTest::keyClicks(w.line("Slaveaddr"), QStringLiteral("1"));
    MainWindowWorld::click(w.button("Command8"));
    // The request replaces the old reading with a space at once, before any reply has come.
    EXPECT_EQ(w.line("CH1")->text(), QStringLiteral(" "));
    EXPECT_TRUE(
        w.monitor()->toPlainText().contains(QStringLiteral("发送: \n01 03 00 00 00 01 84 0A\n")));
    // Simulated time runs until the reply shows up, for 2000 ms at most.
    ASSERT_TRUE(w.sched.advanceUntil(
        [&] { return w.monitor()->toPlainText().contains(QStringLiteral("接收: ")); }, 2000));
    const QString text = w.monitor()->toPlainText();
    // The heading with its line break is 5 characters long, so skipping 5 lands on the first hex
    // digit; section() then cuts at the end of that line.
    const QString reply =
        text.mid(text.indexOf(QStringLiteral("接收: \n")) + 5).section('\n', 0, 0);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("01 03 02 "))) << reply.toStdString();
    bool ok = false;
    w.line("CH1")->text().toDouble(&ok);
    // The space set by the request does not parse as a number, so success here means that the
    // reply has filled the box.
    EXPECT_TRUE(ok) << w.line("CH1")->text().toStdString();
}

TEST_F(FrmMainTest, ExtendedViewShowsTheHiddenGroupsAndWidens) {
    frmMain& win = w.show();
    win.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    const double dpi = LogicalDpi(&win);
    const QStringList hidden{"Frame10", "Frame9",     "Frame4",  "Frame12",
                             "LEDEN",   "autosenden", "Command1"};
    EXPECT_FALSE(win.extendedView());
    for (const QString& name : hidden)
        EXPECT_FALSE(win.control(name)->isVisible()) << name.toStdString();

    QTest::keyClick(&win, Qt::Key_F12);
    ASSERT_TRUE(win.extendedView());
    // The total of 14535 twips is 969 pixels at 96 dpi, against 711 in the normal view. The height
    // stays the same.
    EXPECT_EQ(win.width(), TwipsToPixels(11160 + 3135 + 240, dpi));
    EXPECT_EQ(win.height(),
              win.menu().bar()->height() + TwipsToPixels(8190, dpi) + win.statusLine()->height());
    EXPECT_EQ(win.statusLine()->width(), win.width());
    for (const QString& name : hidden) {
        SCOPED_TRACE(name.toStdString());
        QWidget* c = win.control(name);
        EXPECT_TRUE(c->isVisible());
        // The form state has to agree with the widget, since the logic reads and sets visibility
        // there.
        EXPECT_TRUE(w.form().visible(name));
        // Each one lies fully inside the widened window.
        EXPECT_TRUE(win.rect().contains(QRect(c->mapTo(&win, QPoint(0, 0)), c->size())));
        // ... and inside whatever holds it, so nothing of it is clipped.
        EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry()));
    }
    // The detection button stands at the head of the added column, clear of every other
    // control the window shows.
    QWidget* detect = win.control(QStringLiteral("Command1"));
    QWidget* form = win.formArea();
    const QRect detectRect(detect->mapTo(form, QPoint(0, 0)), detect->size());
    EXPECT_EQ(detectRect.topLeft(), QPoint(TwipsToPixels(11160, dpi), TwipsToPixels(1065, dpi)));
    for (QWidget* other : win.findChildren<QWidget*>()) {
        // Direct children of the form area are enough: controls inside a frame are covered by the
        // frame's own rectangle. This also leaves out the menu bar and the status line.
        if (other == detect || !other->isVisible() || other->parentWidget() != form)
            continue;
        EXPECT_FALSE(detectRect.intersects(QRect(other->mapTo(form, QPoint(0, 0)), other->size())))
            << other->objectName().toStdString();
    }
    // Its caption follows the scan: it stops a running one.
    w.form().setText(QStringLiteral("Command1"), QStringLiteral("停止查找"));
    EXPECT_EQ(qobject_cast<QPushButton*>(detect)->text(), QStringLiteral("停止查找"));

    QTest::keyClick(&win, Qt::Key_F12);
    EXPECT_FALSE(win.extendedView());
    // The same key switches back, and the window returns to its first width.
    EXPECT_EQ(win.width(), TwipsToPixels(10665, dpi));
    for (const QString& name : hidden)
        EXPECT_FALSE(win.control(name)->isVisible()) << name.toStdString();
}

TEST_F(FrmMainTest, IndicatorColoursFollowTheLogic) {
    frmMain& win = w.show();
    win.setExtendedView(true);
    auto* led = qobject_cast<OvalWidget*>(win.control(QStringLiteral("LEDEN")));
    auto* autoSend = qobject_cast<OvalWidget*>(win.control(QStringLiteral("autosenden")));
    const QPalette& pal = win.palette();
    // The colours are compared with the window's own palette, so the test holds under any colour
    // scheme.
    EXPECT_EQ(led->fillColour(), pal.color(QPalette::ButtonText));
    EXPECT_EQ(led->borderColour(), pal.color(QPalette::Base));
    EXPECT_EQ(autoSend->fillColour(), QColor(0x40, 0x40, 0x40));

    // Reading the LED switch: neutral until the reply, then red for "on" (the module's LED is on).
    w.openCom3();
    // QLineEdit::setText() does not raise textEdited as typing does, so the form state is given
    // the address as well.
    w.line("Slaveaddr")->setText(QStringLiteral("1"));
    w.form().setText(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
    MainWindowWorld::click(w.button("Command15"));
    // The neutral colour comes with the request; it keeps an old state from being read as the
    // answer while the reply is pending.
    EXPECT_EQ(led->fillColour(), pal.color(QPalette::Button));
    ASSERT_TRUE(w.sched.advanceUntil([&] { return led->fillColour() == QColor(255, 0, 0); }, 2000));
    w.form().setFillColour(QStringLiteral("LEDEN"), 0);
    EXPECT_EQ(led->fillColour(), QColor(0, 0, 0));
}

// 自动发送功能 打开 / 关闭: the module's echo lights the indicator at once, and the status line
// below the form says the outcome and the port it went out on.
TEST_F(FrmMainTest, AutoSendSwitchLightsOnTheEchoAndTheStatusLineSaysSo) {
    frmMain& win = w.show();
    win.setExtendedView(true);
    auto* autoSend = qobject_cast<OvalWidget*>(win.control(QStringLiteral("autosenden")));
    EXPECT_EQ(win.statusPort()->text(), QStringLiteral("串口未打开"));
    w.openCom3();
    // 8N1 stands for 8 data bits, no parity and 1 stop bit, in line with the panel's starting
    // choices of "None" and "1".
    EXPECT_EQ(win.statusPort()->text(), QStringLiteral("COM3  9600 8N1"));
    w.line("Slaveaddr")->setText(QStringLiteral("1"));
    w.form().setText(QStringLiteral("Slaveaddr"), QStringLiteral("1"));

    MainWindowWorld::click(w.button("Command32"));
    // The outcome is empty until a first exchange ends, so any text at all marks the end of this
    // one.
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !win.statusOutcome()->text().isEmpty(); }, 2000));
    EXPECT_EQ(win.statusOutcome()->text(), QStringLiteral("地址 1 写 auto-send: 设置成功"));
    EXPECT_EQ(autoSend->fillColour(), QColor(255, 0, 0));

    MainWindowWorld::click(w.button("Command31"));
    // The outcome text still holds the previous result and cannot serve as the signal here, so the
    // wait watches the colour leave red.
    ASSERT_TRUE(
        w.sched.advanceUntil([&] { return autoSend->fillColour() != QColor(255, 0, 0); }, 2000));
    EXPECT_EQ(autoSend->fillColour(), QColor(0, 0, 0));

    // From here on the module gives no answer, so the request has to run into its time limit.
    w.module3.Faults().silent = true;
    MainWindowWorld::click(w.button("Command32"));
    // The limit of 3000 ms leaves room for the 1.0 s that the window itself waits before it
    // reports no answer.
    ASSERT_TRUE(w.sched.advanceUntil(
        [&] { return win.statusOutcome()->text().contains(QStringLiteral("无应答")); }, 3000));
    EXPECT_EQ(win.statusOutcome()->text(), QStringLiteral("地址 1 写 auto-send: 无应答 (1.0 s)"));
    // Without the echo the indicator keeps the state last confirmed, which is off; the click alone
    // must not light it.
    EXPECT_EQ(autoSend->fillColour(), QColor(0, 0, 0));
}

TEST_F(FrmMainTest, ClosingTheWindowUnloadsIt) {
    frmMain& win = w.show();
    w.openCom3();
    ASSERT_TRUE(w.ports.isOpen(3));
    // A QPointer turns null when its object is destroyed, so it can be asked about the window
    // after the deletion.
    QPointer<frmMain> alive(&win);
    win.close();
    // The port and the timer are released during close() itself, before the window object is
    // deleted.
    EXPECT_FALSE(w.ports.isOpen(3));
    EXPECT_FALSE(w.timerPCComm.enabled());
    AppWorld::DeleteClosedWindows();
    EXPECT_TRUE(alive.isNull());
    // The window is gone by now, so the world's pointer to it is cleared before the fixture is
    // torn down.
    w.window = nullptr;
}

}  // namespace
}  // namespace tqm::testing
