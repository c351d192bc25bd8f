// The window's language: the command line and the settings that choose it, and the real windows
// in English (no Chinese left in any control, tool tip, message or monitor line) and in Chinese
// (as written in the sources), driven through the same paths.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "app/app_identity.h"
#include "app/app_options.h"
#include "app/frm_splash.h"
#include "main_window_world.h"

namespace tqm::testing {
namespace {

bool HasChinese(const QString& text) {
    // CJK punctuation, ideographs and full-width forms.
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}"
                       "\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(cjk);
}

TEST(LanguageChoiceTest, OptionThenSettingsThenChineseWhateverTheLocale) {
    struct Case {
        const char* option;
        const char* stored;  // nullptr: no [Config] Language
        const char* chosen;
    };
    const Case cases[] = {
        {"", nullptr, "zh"}, {"", "en", "en"},      {"", "zh", "zh"},      {"", " EN ", "en"},
        {"", "fr", "zh"},    {"", "", "zh"},        {"en", nullptr, "en"}, {"en", "zh", "en"},
        {"zh", "en", "zh"},  {"zh", nullptr, "zh"},
    };
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " / " + (c.stored ? c.stored : "(none)"));
        MemorySettings settings;
        if (c.stored)
            settings.values.insert(QStringLiteral("Config/Language"), QString::fromUtf8(c.stored));
        const auto stored = settings.values;
        EXPECT_EQ(ChosenLanguage(QString::fromUtf8(c.option), settings),
                  QString::fromUtf8(c.chosen));
        // The option chooses for this run only; the store is not written.
        EXPECT_EQ(settings.values, stored);
    }
    QLocale::setDefault(before);
}

TEST(LanguageChoiceTest, CommandLine) {
    struct Case {
        QStringList arguments;
        bool runs;
        int exitCode;
        QString language;  // when it runs
        QString inMessage;
    };
    const Case cases[] = {
        {{}, true, 0, QString(), QString()},
        {{"--lang", "en"}, true, 0, "en", QString()},
        {{"--lang=zh"}, true, 0, "zh", QString()},
        {{"--lang", "EN"}, true, 0, "en", QString()},
        {{"--version"}, false, 0, QString(), "tqm8lk 1.2.3"},
        {{"-v"}, false, 0, QString(), "tqm8lk 1.2.3"},
        {{"--help"}, false, 0, QString(), "--lang <en|zh>"},
        {{"-h"}, false, 0, QString(), "--version"},
        {{"--lang", "fr"}, false, 2, QString(), "--lang needs en or zh, not \"fr\""},
        {{"--lang"}, false, 2, QString(), "Missing value after '--lang'"},
        {{"--colour"}, false, 2, QString(), "Unknown option 'colour'"},
        {{"COM3"}, false, 2, QString(), "Unexpected argument \"COM3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString message;
        int exitCode = -1;
        const auto options = ParseAppOptions(QStringList{"tqm8lk"} + c.arguments,
                                             QStringLiteral("1.2.3"), message, exitCode);
        ASSERT_EQ(options.has_value(), c.runs) << message.toStdString();
        if (c.runs) {
            EXPECT_EQ(options->language, c.language);
        } else {
            EXPECT_EQ(exitCode, c.exitCode);
            EXPECT_TRUE(message.contains(c.inMessage)) << message.toStdString();
        }
    }
}

TEST(LanguageChoiceTest, EnglishIsEmbeddedChineseNeedsNoTranslator) {
    EXPECT_EQ(MakeTranslator(kLanguageChinese), nullptr);
    const std::unique_ptr<QTranslator> en = MakeTranslator(kLanguageEnglish);
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->language(), QStringLiteral("en"));
    EXPECT_FALSE(en->isEmpty());
}

// Every text a window shows: captions, items, current texts, tool tips (also of list entries).
QStringList TextsOf(QWidget* window) {
    QStringList texts{window->windowTitle()};
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        const QString where = w->objectName() + QStringLiteral(": ");
        if (!w->toolTip().isEmpty())
            texts << where + w->toolTip();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << where + b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            texts << where + g->title();
        else if (auto* l = qobject_cast<QLabel*>(w))
            texts << where + l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            texts << where + e->text();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            texts << where + p->toPlainText();
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            texts << where + c->currentText();
            for (int i = 0; i < c->count(); ++i) {
                texts << where + c->itemText(i);
                const QString tip = c->itemData(i, Qt::ToolTipRole).toString();
                if (!tip.isEmpty())
                    texts << where + tip;
            }
        }
    }
    return texts;
}

QStringList MessagesOf(const RecordingDialogs& dialogs) {
    QStringList texts;
    for (const auto& s : dialogs.shown)
        texts << s.text << s.title;
    return texts;
}

// What the technician sees along the paths that show texts: the splash, the window as it
// starts (normal and extended view), every kind of message box, the monitor lines of a
// request, a reply, a sensor error and a whole detection scan.
struct Observed {
    QStringList splash;
    QStringList window;
    QStringList messages;  // text and title of each box, in order
    QString monitor;
    QString temperatureAfterSensorError;
};

Observed Drive() {
    Observed o;
    {
        AppWorld a;
        Module1& m = a.start();
        o.splash = TextsOf(m.splash());
        // No port at all: the window says so while it loads, titled.
        a.sched.advanceUntil([&] { return m.mainWindow() != nullptr; }, 2000);
        o.messages << MessagesOf(a.dialogs);
    }

    MainWindowWorld w;
    w.show();
    QTest::keyClick(w.window, Qt::Key_F12);  // the extended view: every group shown
    o.window = TextsOf(w.window);
    QTest::keyClick(w.window, Qt::Key_F12);

    // A list's Set with nothing picked, a station address that is no number, a read with the
    // port closed, a rate the port refuses, a port the user may not open.
    MainWindowWorld::click(w.button("Command6"));
    w.line("Slaveaddr")->selectAll();
    QTest::keyClicks(w.line("Slaveaddr"), QStringLiteral("x1"));
    MainWindowWorld::click(w.button("Command20"));
    w.line("Slaveaddr")->selectAll();
    QTest::keyClicks(w.line("Slaveaddr"), QStringLiteral("1"));
    MainWindowWorld::click(w.button("Command8"));
    MainWindowWorld::pick(w.combo("ComboPort"), 0);
    MainWindowWorld::pick(w.combo("Combt"), w.combo("Combt")->findText(QStringLiteral("43000")));
    MainWindowWorld::click(w.button("cmdOpenPort"));
    w.ports.setState(3, SimulatedPorts::State::NoAccess);
    MainWindowWorld::pick(w.combo("Combt"), w.combo("Combt")->findText(QStringLiteral("9600")));
    MainWindowWorld::click(w.button("cmdOpenPort"));
    w.ports.setState(3, SimulatedPorts::State::Present);

    // A read and its reply; the sensor's error value; the port pulled out.
    w.openCom3();
    MainWindowWorld::click(w.button("Command8"));
    w.sched.advanceUntil([&] { return w.line("CH1")->text().trimmed().size() > 0; }, 2000);
    w.module3.Faults().sensorError = true;
    MainWindowWorld::click(w.button("Command8"));
    w.sched.advanceUntil([&] { return w.line("CH1")->text().trimmed().size() > 0; }, 2000);
    o.temperatureAfterSensorError = w.line("CH1")->text();
    w.ports.unplug(3);
    w.sched.advance(200);
    w.ports.plugIn(3);

    // A detection scan with the port closed, until it finds the module on COM3 at 9600.
    w.logic().Click(QStringLiteral("Command1"));
    // Command1 stays enabled as the stop button; Open is held until the scan's end.
    w.sched.advanceUntil([&] { return w.form().enabled(QStringLiteral("cmdOpenPort")); }, 600000);
    o.messages << MessagesOf(w.dialogs);
    o.monitor = w.monitor()->toPlainText();
    return o;
}

class WindowLanguageTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (translator_)
            QCoreApplication::removeTranslator(translator_.get());
    }
    void use(const QString& language) {
        translator_ = MakeTranslator(language);
        if (translator_)
            QCoreApplication::installTranslator(translator_.get());
    }
    std::unique_ptr<QTranslator> translator_;
};

TEST_F(WindowLanguageTest, EnglishWindowLeavesNoChinese) {
    use(kLanguageEnglish);
    const Observed en = Drive();

    for (const QStringList* texts : {&en.splash, &en.window, &en.messages})
        for (const QString& t : *texts)
            EXPECT_FALSE(HasChinese(t)) << t.toStdString();
    for (const QString& line : en.monitor.split('\n'))
        EXPECT_FALSE(HasChinese(line)) << line.toStdString();
    EXPECT_EQ(en.temperatureAfterSensorError, QStringLiteral("Error"));

    // The paths were taken: each box, and the lines of a request, a reply and a scan.
    EXPECT_EQ(en.messages,
              (QStringList{"No serial port found!", "Warning", "Select an entry first\r\n", "",
                           "Enter a valid number!", "", "The serial port is not open!", "",
                           "This baud rate is not supported!", "", en.messages.value(10), "",
                           "The serial port was disconnected!", ""}));
    EXPECT_TRUE(en.messages.value(10).startsWith(QStringLiteral("Failed to open the serial port!")))
        << en.messages.value(10).toStdString();
    for (const char* line :
         {"This tool does not support 43000 baud\n", "Sent: \n01 03 00 00", "Received: \n01 03 02 ",
          "Detection started: COM-1, baud rate = 300",
          "Detection finished: COM-3, baud rate = 4800, communication timed out",
          "Detection finished: COM-3, baud rate = 9600, communication OK", "Detection complete!"})
        EXPECT_TRUE(en.monitor.contains(QString::fromUtf8(line))) << line;
    // A word that means something else in its frame: 打开/关闭 of the port and of the LED.
    for (const char* text :
         {"cmdOpenPort: Open", "cmdClosePort: Close", "Command13: On", "Command14: Off",
          "Command32: On", "Command31: Off", "LEDMS: Off", "LEDMS: Mode 1"})
        EXPECT_TRUE(en.window.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(AppTitle(), QStringLiteral("TQM8LK Setup Tool"));
}

TEST_F(WindowLanguageTest, ChineseWindowIsAsWritten) {
    use(kLanguageChinese);
    EXPECT_EQ(translator_, nullptr);
    const Observed zh = Drive();

    EXPECT_EQ(zh.temperatureAfterSensorError, QStringLiteral("错误"));
    EXPECT_EQ(zh.messages.value(0), QStringLiteral("未发现串口!"));
    EXPECT_EQ(zh.messages.value(1), QStringLiteral("警告"));
    EXPECT_EQ(zh.messages.value(2), QStringLiteral("请先选择\r\n"));
    EXPECT_EQ(zh.messages.value(4), QStringLiteral("请输入有效数字!"));
    EXPECT_TRUE(zh.monitor.startsWith(QStringLiteral("本软件不支持43000波特率\n")));
    EXPECT_TRUE(zh.monitor.contains(QStringLiteral("完成检测: COM-3, 波特率 = 4800, 通讯超时")));
    EXPECT_TRUE(zh.monitor.contains(QStringLiteral("完成检测: COM-3, 波特率 = 9600, 通讯正常")));
    EXPECT_TRUE(zh.monitor.contains(QStringLiteral("检测完成!")));
    EXPECT_TRUE(zh.window.contains(QStringLiteral("cmdOpenPort: 打开")));
    EXPECT_TRUE(zh.window.contains(QStringLiteral("Command13: 打开")));
    EXPECT_TRUE(zh.window.contains(QStringLiteral("LEDMS: 关闭")));
    EXPECT_TRUE(zh.window.contains(QStringLiteral("Slaveaddr: 需要配置的设备的站地址，广播请用0")));
    EXPECT_EQ(zh.window.value(0), QStringLiteral("TQM8LK 调试软件 TQM8LK.EXAMPLE.ORG V1.0"));
    EXPECT_TRUE(zh.splash.contains(QStringLiteral("Frame1: 版权信息")));

    // The English run shows the same controls and takes the same paths: where the Chinese
    // text holds no Chinese (numbers, port names, hex frames, CLR), English shows it unchanged.
    use(kLanguageEnglish);
    const Observed en = Drive();
    ASSERT_EQ(en.window.size(), zh.window.size());
    ASSERT_EQ(en.messages.size(), zh.messages.size());
    ASSERT_EQ(en.splash.size(), zh.splash.size());
    for (int i = 0; i < zh.window.size(); ++i) {
        if (!HasChinese(zh.window[i]))
            EXPECT_EQ(en.window[i], zh.window[i]);
        else
            EXPECT_NE(en.window[i], zh.window[i]);
    }
    EXPECT_EQ(en.monitor.count('\n'), zh.monitor.count('\n'));
}

}  // namespace
}  // namespace tqm::testing
