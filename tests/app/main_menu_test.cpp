// The main window's menu bar: its four menus, each entry with its key shown, each doing what
// its button or key does, and the entries that send held as their buttons are.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTranslator>

#include "app/startup/app_options.h"
#include "app/windows/calibration_entry.h"
#include "app/windows/frm_bus.h"
#include "app/windows/frm_calibration.h"
#include "app/windows/frm_line_settings.h"
#include "app/windows/frm_records.h"
#include "app/windows/frm_trend.h"
#include "app/windows/main_menu.h"
#include "app/windows/main_records.h"
#include "main_window_world.h"
#include "window/request_cycle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace tqm::testing {
namespace {

// Reads the titles in bar order with their & mnemonic marks, so a test can compare order and
// access keys in one list.
QStringList MenuTitles(QMenuBar* bar) {
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    return titles;
}

// Looks each entry up by its name and compares the whole text. Qt menus show what follows a tab in
// the shortcut column, so "扩展视图\tF12" displays the key without binding it.
TEST(MainMenu, FourMenusAboveTheFormEachEntryWithItsKey) {
    MainWindowWorld w;
    frmMain& window = w.show();
    MainMenu& menu = window.menu();
    EXPECT_EQ(MenuTitles(menu.bar()),
              (QStringList{"文件(&F)", "视图(&V)", "工具(&T)", "帮助(&H)"}));
    struct Entry {
        const char* name;
        QString text;
    };
    const Entry entries[] = {
        {"saveLog", "保存日志…"},
        {"saveProfile", "保存配置…"},
        {"loadProfile", "载入配置…"},
        {"compareProfile", "比较配置…"},
        {"extendedView", "扩展视图\tF12"},
        {"trend", "温度曲线\tF11"},
        {"bus", "总线…\tF8"},
        {"records", "记录…\tF9"},
        {"calibration", "校准…"},
        {"detect", "自动查找"},
        {"networkPorts", "网络端口…"},
        {"lineSettings", "线路设置…"},
        {"manual", "使用说明"},
        {"keys", "快捷键"},
        {"about", "关于"},
    };
    for (const Entry& e : entries) {
        QAction* a = menu.action(QString::fromLatin1(e.name));
        // Stops the test on an unknown name before the null pointer is used below.
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(a->text(), e.text) << e.name;
        // The key stays the window's own shortcut: an action bound to it too would make both
        // ambiguous and neither would fire.
        EXPECT_TRUE(a->shortcut().isEmpty()) << e.name;
    }
}

// The translator goes in before the window is built, because texts are translated as they are set.
// The inner block destroys the window before the translator is removed, so the window lives its
// whole life in English.
TEST(MainMenu, EnglishMenusLeaveNoChinese) {
    const std::unique_ptr<QTranslator> en = MakeTranslator(kLanguageEnglish);
    ASSERT_NE(en, nullptr);
    QCoreApplication::installTranslator(en.get());
    {
        MainWindowWorld w;
        frmMain& window = w.show();
        QStringList texts = MenuTitles(window.menu().bar()) << MainMenu::KeysText();
        // The search is recursive, so it also reaches the actions that belong to the menus.
        // Separators only add empty strings.
        for (QAction* a : window.menu().bar()->findChildren<QAction*>())
            texts << a->text();
        // Shows that the search reached the entries inside the menus; had it found none, the loop
        // below would pass on the titles and the key list alone.
        EXPECT_TRUE(texts.contains(QStringLiteral("Extended view\tF12")));
        // The range covers the common Chinese characters, not full-width punctuation or the
        // ellipsis, which would pass unnoticed.
        const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains(chinese)) << t.toStdString();
    }
    QCoreApplication::removeTranslator(en.get());
}

// Triggers the actions directly, without opening the menus, and looks at the window each one
// should have brought up.
TEST(MainMenu, EntriesOpenTheirWindowsAndViews) {
    MainWindowWorld w;
    frmMain& window = w.show();
    MainMenu& menu = window.menu();
    QStringList opened;
    // Notes the path instead of opening it, so the test can compare it with the manual's path and
    // starts no viewer.
    menu.setOpener([&](const QString& file) { opened << file; });

    // The same entry switches the view on and off again, so the extended view seen after 自动查找
    // below is that entry's doing.
    menu.action("extendedView")->trigger();
    EXPECT_TRUE(window.extendedView());
    menu.action("extendedView")->trigger();
    EXPECT_FALSE(window.extendedView());

    menu.action("trend")->trigger();
    // The pointer is tested with ASSERT before it is used; the same pattern guards each window
    // below.
    ASSERT_NE(window.trendWindow(), nullptr);
    EXPECT_TRUE(window.trendWindow()->isVisible());
    menu.action("bus")->trigger();
    ASSERT_NE(window.busWindow(), nullptr);
    EXPECT_TRUE(window.busWindow()->isVisible());
    menu.action("records")->trigger();
    ASSERT_NE(window.records().recordsWindow(), nullptr);
    EXPECT_TRUE(window.records().recordsWindow()->isVisible());
    menu.action("calibration")->trigger();
    ASSERT_NE(window.calibration().window(), nullptr);
    EXPECT_TRUE(window.calibration().window()->isVisible());

    menu.action("manual")->trigger();
    EXPECT_EQ(opened, QStringList{w.identity.manualPath()});
    menu.action("keys")->trigger();
    // Exactly one message so far also means that none of the entries before 快捷键 raised a dialog.
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    for (const char* key : {"F12", "F11", "F8", "F9"})
        EXPECT_TRUE(w.dialogs.shown[0].text.contains(QLatin1String(key))) << key;

    // 自动查找 shows the extended view, where its button tells the scan's state.
    menu.action("detect")->trigger();
    EXPECT_TRUE(window.extendedView());
    EXPECT_TRUE(w.logic().requests().scanning());
}

// 工具 → 线路设置…: what it shows is what the window's exchange does and the settings keep; 确定
// applies, 取消 leaves things as they were; RS-485 is the port the main window names.
TEST(MainMenu, LineSettingsReachTheExchangeAndTheSettings) {
    MainWindowWorld w;
    frmMain& window = w.show();
    // The port is picked before the dialog opens, since the RS-485 box takes its port name from
    // the main window.
    w.pick(w.combo("ComboPort"), w.combo("ComboPort")->findText(QStringLiteral("COM3")));
    window.menu().action("lineSettings")->trigger();
    // The pointer stays in use after 取消 and 确定, so the test relies on the dialog being hidden and
    // reused rather than deleted on close.
    frmLineSettings* d = window.menu().lineSettingsWindow();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->echo()->currentText(), QStringLiteral("自动"));
    EXPECT_EQ(d->ceiling()->value(), 1000);
    EXPECT_TRUE(d->rs485()->isEnabled());
    EXPECT_TRUE(d->rs485()->text().startsWith(QStringLiteral("COM3")));
    EXPECT_FALSE(d->rs485()->isChecked());

    // A failed ASSERT leaves only this lambda, not the test, which is also why the lambda returns
    // nothing.
    const auto press = [d](const char* name) {
        QPushButton* b = d->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    LineExchange& ex = w.logic().requests().exchange();
    // All three settings are moved off their defaults, so 取消 has something to drop in each.
    d->echo()->setCurrentIndex(1);
    d->ceiling()->setValue(300);
    d->rs485()->setChecked(true);
    press("cancel");
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(ex.echoMode(), EchoMode::Auto);
    // The dialog counts in milliseconds and the exchange in microseconds: 1000 ms is 1000000 µs.
    EXPECT_EQ(ex.ceilingUs(), 1000000u);
    // Cancelling must not write the key at all, not even as off.
    EXPECT_FALSE(w.settings.values.contains(QStringLiteral("RS485/COM3")));

    window.menu().action("lineSettings")->trigger();
    EXPECT_EQ(d->ceiling()->value(), 1000) << "shown afresh, not as left at 取消";
    // The values are entered again because reopening loaded those in force. Index 1 is 有回显, which
    // becomes EchoMode::On and is stored as "on".
    d->echo()->setCurrentIndex(1);
    d->ceiling()->setValue(300);
    d->rs485()->setChecked(true);
    press("ok");
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(ex.echoMode(), EchoMode::On);
    EXPECT_EQ(ex.ceilingUs(), 300000u);
    EXPECT_EQ(w.settings.values.value(QStringLiteral("Line/Echo")), QStringLiteral("on"));
    EXPECT_EQ(w.settings.values.value(QStringLiteral("Line/TimeoutMs")), QStringLiteral("300"));
    // The RS-485 key carries the port name, while the echo and time-out keys do not. That is why
    // COM12 below starts unticked but still shows 有回显 and 300.
    EXPECT_EQ(w.settings.values.value(QStringLiteral("RS485/COM3")), QStringLiteral("1"));

    // Another port: its own RS-485 box, off.
    w.pick(w.combo("ComboPort"), w.combo("ComboPort")->findText(QStringLiteral("COM12")));
    window.menu().action("lineSettings")->trigger();
    EXPECT_TRUE(d->rs485()->text().startsWith(QStringLiteral("COM12")));
    EXPECT_FALSE(d->rs485()->isChecked());
    EXPECT_EQ(d->echo()->currentText(), QStringLiteral("有回显"));
    EXPECT_EQ(d->ceiling()->value(), 300);
    press("cancel");
}

// Opens the dialog with the English translator in place and gathers its title, labels, buttons,
// tool tips and echo choices, then looks for Chinese characters in them.
TEST(MainMenu, EnglishLineSettingsLeaveNoChinese) {
    const std::unique_ptr<QTranslator> en = MakeTranslator(kLanguageEnglish);
    ASSERT_NE(en, nullptr);
    QCoreApplication::installTranslator(en.get());
    {
        MainWindowWorld w;
        frmMain& window = w.show();
        window.menu().action("lineSettings")->trigger();
        frmLineSettings* d = window.menu().lineSettingsWindow();
        ASSERT_NE(d, nullptr);
        QStringList texts{d->windowTitle(), d->rs485()->text()};
        // Asks every child widget for its tool tip; those without one add an empty string, which
        // passes the check.
        for (const QWidget* c : d->findChildren<QWidget*>())
            texts << c->toolTip();
        for (const QLabel* l : d->findChildren<QLabel*>())
            texts << l->text();
        for (const QPushButton* b : d->findChildren<QPushButton*>())
            texts << b->text();
        // Combo box items are not widgets, so findChildren cannot see them and they are read one
        // by one.
        for (int i = 0; i < d->echo()->count(); ++i)
            texts << d->echo()->itemText(i);
        EXPECT_TRUE(texts.contains(QStringLiteral("Line settings")))
            << texts.join('|').toStdString();
        // One expected English item shows that the list was really gathered and translated, not
        // merely empty of Chinese.
        EXPECT_TRUE(texts.contains(QStringLiteral("No echo")));
        const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains(chinese)) << t.toStdString();
        d->close();
    }
    QCoreApplication::removeTranslator(en.get());
}

// Compares the same entries before and during a scan. The test opens no port, so the first check
// also shows that a closed port alone does not hold them.
TEST(MainMenu, EntriesThatSendWaitForADetectionScanAsTheirButtons) {
    MainWindowWorld w;
    frmMain& window = w.show();
    MainMenu& menu = window.menu();
    // The menu is found as the parent of one of its actions. If the entry had a submenu, or its
    // parent were no QMenu, the result is null and the ASSERT below ends the test.
    QMenu* file = menu.action("saveProfile")->menu() != nullptr
                      ? nullptr
                      : qobject_cast<QMenu*>(menu.action("saveProfile")->parent());
    QMenu* tools = qobject_cast<QMenu*>(menu.action("calibration")->parent());
    ASSERT_NE(file, nullptr);
    ASSERT_NE(tools, nullptr);
    // Qt sends aboutToShow just before a menu opens. Emitting it by hand refreshes the entries as
    // opening the menu would, with no popup to close again.
    emit file->aboutToShow();
    emit tools->aboutToShow();
    for (const char* name :
         {"saveProfile", "loadProfile", "compareProfile", "calibration", "detect"})
        EXPECT_TRUE(menu.action(name)->isEnabled()) << name;

    menu.action("detect")->trigger();
    ASSERT_TRUE(w.logic().requests().scanning());
    // Emitted again because the scan began after the last refresh.
    emit file->aboutToShow();
    emit tools->aboutToShow();
    for (const char* name : {"saveProfile", "loadProfile", "compareProfile", "calibration"})
        EXPECT_FALSE(menu.action(name)->isEnabled()) << name;
    // The scan's own button stops it.
    EXPECT_TRUE(menu.action("detect")->isEnabled());
}

}  // namespace
}  // namespace tqm::testing
