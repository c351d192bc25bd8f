// The window's language: the command line and the settings that choose it, and the real windows
// in English (no Chinese left in any control, tool tip, message or monitor line) and in Chinese
// (as written in the sources), driven through the same paths.
#include <gtest/gtest.h>
#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/startup/app_identity.h"
#include "app/startup/app_options.h"
#include "app/windows/frm_splash.h"
#include "app/windows/frm_trend.h"
#include "app/windows/monitor_menu.h"
#include "main_window_world.h"
#include "window/file_dialogs.h"
#include "window/monitor_log.h"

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

// Qt's own options (and their values) are left to the application; everything else is ours to
// judge.
TEST(LanguageChoiceTest, QtsOwnOptionsAreLeftOutOfTheCommandLine) {
    struct Case {
        QStringList arguments;
        QStringList ours;
    };
    const Case cases[] = {
        {{"-platform", "offscreen", "--lang", "en"}, {"--lang", "en"}},
        {{"--platform", "xcb", "--version"}, {"--version"}},
        {{"-style=fusion", "-reverse", "--lang=zh"}, {"--lang=zh"}},
        {{"-qwindowgeometry", "100x100", "-display", ":1", "COM3"}, {"COM3"}},
        {{"--lang", "fr", "-widgetcount"}, {"--lang", "fr"}},
        {{"--colour", "-platformtheme", "gtk3"}, {"--colour"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(WithoutQtOptions(QStringList{"tqm8lk"} + c.arguments),
                  QStringList{"tqm8lk"} + c.ours);
    }
}

// A mistake in the command line is answered like --help and --version: without a display, on
// stderr, exit code 2. The tool is run with a platform that needs a display and none to use.
TEST(LanguageChoiceTest, AMistakeIsAnsweredWithoutADisplay) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* inStdout;
        const char* inStderr;
    };
    const Case cases[] = {
        {{"--lang", "fr"}, 2, "", "--lang needs en or zh, not \"fr\""},
        {{"-platform", "xcb", "--lang", "fr"}, 2, "", "--lang needs en or zh, not \"fr\""},
        {{"--colour"}, 2, "", "Unknown option 'colour'"},
        {{"COM3"}, 2, "", "Unexpected argument \"COM3\""},
        {{"--help"}, 0, "--lang <en|zh>", ""},
        {{"-platform", "xcb", "--version"}, 0, "tqm8lk ", ""},
    };
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(TQM8LK_TOOL_BINARY), c.arguments);
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.inStdout))) << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.inStderr))) << err.toStdString();
        EXPECT_TRUE(c.exitCode == 0 ? err.isEmpty() : out.isEmpty());
        // Nothing was written to the settings.
        EXPECT_FALSE(QDir(home.path() + "/.config").exists());
    }
}

TEST(LanguageChoiceTest, EnglishIsEmbeddedChineseNeedsNoTranslator) {
    EXPECT_EQ(MakeTranslator(kLanguageChinese), nullptr);
    const std::unique_ptr<QTranslator> en = MakeTranslator(kLanguageEnglish);
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->language(), QStringLiteral("en"));
    EXPECT_FALSE(en->isEmpty());
}

// Every text a window shows: captions, items, current texts, tool tips (also of list entries),
// spin boxes with their suffix, a chart's title and axis titles.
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
            texts << where + e->text() << where + e->placeholderText();
        else if (auto* t = qobject_cast<QTableWidget*>(w)) {
            for (int i = 0; i < t->columnCount(); ++i) {
                if (const QTableWidgetItem* h = t->horizontalHeaderItem(i))
                    texts << where + h->text();
            }
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            texts << where + p->toPlainText();
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            texts << where + c->currentText();
            for (int i = 0; i < c->count(); ++i) {
                texts << where + c->itemText(i);
                const QString tip = c->itemData(i, Qt::ToolTipRole).toString();
                if (!tip.isEmpty())
                    texts << where + tip;
            }
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            texts << where + s->text();
        else if (auto* v = qobject_cast<QChartView*>(w)) {
            texts << where + v->chart()->title();
            for (const QAbstractAxis* axis : v->chart()->axes())
                texts << where + axis->titleText();
        }
    }
    return texts;
}

// A menu's actions: "name: text" each, and a tool tip or status tip of its own where it has one.
QStringList TextsOf(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString where = a->objectName() + QStringLiteral(": ");
        texts << where + a->text();
        if (a->toolTip() != a->text())
            texts << where + a->toolTip();
        if (!a->statusTip().isEmpty())
            texts << where + a->statusTip();
    }
    return texts;
}

template <typename T>
T* Named(const QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList MessagesOf(const RecordingDialogs& dialogs, std::size_t from = 0) {
    QStringList texts;
    for (std::size_t i = from; i < dialogs.shown.size(); ++i)
        texts << dialogs.shown[i].text << dialogs.shown[i].title;
    return texts;
}

// What the technician sees along the paths that show texts: the splash, the window as it
// starts (normal and extended view), every kind of message box, the monitor lines of a
// request, a reply, a sensor error, a whole detection scan and one stopped; the monitor's menu,
// the trend window and the save dialogs they ask, and the boxes of the file actions that fail.
struct Observed {
    QStringList splash;
    QStringList window;
    QStringList messages;  // text and title of each box, in order
    QString monitor;
    QString temperatureAfterSensorError;
    // Command1's caption while scanning, after the find, while scanning again, after the stop.
    QStringList detectCaptions;
    QStringList menu;
    QString logFile;  // the place 记录到文件 writes to, as the menu shows it
    QStringList trend;
    QStringList fileDialogs;   // title and filter of each, in order: the log, CSV, PNG
    QStringList fileMessages;  // text and title: logging to a folder that cannot be made, then
                               // the failed saves of the log, CSV and PNG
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
    QPushButton* detect = w.button("Command1");
    const auto scanEnded = [&] { return w.form().enabled(QStringLiteral("cmdOpenPort")); };
    w.logic().Click(QStringLiteral("Command1"));
    o.detectCaptions << detect->text();
    // Command1 stays enabled as the stop button; Open is held until the scan's end.
    w.sched.advanceUntil(scanEnded, 600000);
    o.detectCaptions << detect->text();
    // Another scan, stopped by the same button during its first tries.
    w.logic().Click(QStringLiteral("Command1"));
    w.sched.advance(500);
    o.detectCaptions << detect->text();
    w.logic().Click(QStringLiteral("Command1"));
    w.sched.advanceUntil(scanEnded, 600000);
    o.detectCaptions << detect->text();
    o.messages << MessagesOf(w.dialogs);
    o.monitor = w.monitor()->toPlainText();

    // The monitor's menu, with the log's place in a folder of the test's.
    QTemporaryDir dir;
    w.logic().monitor().setLogFolder(dir.path());
    o.logFile = QDir::toNativeSeparators(w.logic().monitor().logFilePath());
    std::unique_ptr<QMenu> menu(w.window->monitorMenu().Build());
    o.menu = TextsOf(menu.get());

    // The trend window, from the menu, over the temperatures read above.
    if (QAction* trend = Named<QAction>(menu.get(), "trend"))
        trend->trigger();
    if (w.window->trendWindow() == nullptr) {
        ADD_FAILURE() << "no trend window";
        return o;
    }
    frmTrend& trend = *w.window->trendWindow();
    o.trend = TextsOf(&trend);

    // Logging to a folder that cannot be made (beneath a file); each save to a missing folder.
    const std::size_t shown = w.dialogs.shown.size();
    // Every answer is a place in a folder that does not exist, so each save fails and says so.
    AnsweringFileDialogs files;
    files.answer = dir.filePath(QStringLiteral("missing/saved"));
    w.window->setFileDialogs(files);
    QFile blocker(dir.filePath(QStringLiteral("file")));
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.logic().monitor().setLogFolder(dir.filePath(QStringLiteral("file/logs")));
    std::unique_ptr<QMenu> again(w.window->monitorMenu().Build());
    if (QAction* toFile = Named<QAction>(again.get(), "logToFile"))
        toFile->setChecked(true);
    if (QAction* save = Named<QAction>(again.get(), "saveLog"))
        save->trigger();
    for (const char* button : {"saveCsv", "savePng"})
        if (auto* b = Named<QPushButton>(&trend, button))
            MainWindowWorld::click(b);
    for (int i = 0; i < files.titles.size(); ++i)
        o.fileDialogs << files.titles[i] << files.filters[i];
    o.fileMessages = MessagesOf(w.dialogs, shown);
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

    for (const QStringList* texts : {&en.splash, &en.window, &en.messages, &en.detectCaptions,
                                     &en.menu, &en.trend, &en.fileDialogs, &en.fileMessages})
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
    for (const char* line : {"This tool does not support 43000 baud\n", "Sent: \n01 03 00 00",
                             "Received: \n01 03 02 ", "Detection started: COM-1, baud rate = 300",
                             "Detection finished: COM-3, baud rate = 4800, communication timed out",
                             "Detection finished: COM-3, baud rate = 9600, communication OK",
                             "Module: address = 1, baud rate = 9600\n", "Detection complete!\n",
                             "Detection stopped!\n"})
        EXPECT_TRUE(en.monitor.contains(QString::fromUtf8(line))) << line;
    EXPECT_EQ(en.detectCaptions, (QStringList{"Stop", "Detect", "Stop", "Detect"}));

    EXPECT_EQ(en.menu, (QStringList{"copy: Copy", "selectAll: Select All", "clear: Clear",
                                    "saveLog: Save Log…", "timeStamps: Time Stamps",
                                    "logToFile: Log to File", "logFilePath: " + en.logFile,
                                    "trend: Temperature Trend"}));
    for (const char* text :
         {"Temperature Trend", "span: 10 min", "span: All", "pause: Pause", "poll: Read every",
          "pollSeconds: 2 s", "saveCsv: Save as CSV", "savePng: Save as PNG", ": Time span",
          "chart: Time", "chart: Temperature (°C)"})
        EXPECT_TRUE(en.trend.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(en.fileDialogs,
              (QStringList{"Save Log", "Log files (*.log *.txt)", "Save as CSV",
                           "CSV files (*.csv)", "Save as PNG", "PNG images (*.png)"}));
    ASSERT_EQ(en.fileMessages.size(), 8);
    for (const auto& [i, start] : std::vector<std::pair<int, const char*>>{
             {0, "Cannot log to file!\r\nCannot create the folder "},
             {2, "Could not save the log!\r\n"},
             {4, "Trend CSV: save failed!\r\n"},
             {6, "Trend PNG: save failed!\r\n"}})
        EXPECT_TRUE(en.fileMessages[i].startsWith(QString::fromUtf8(start)))
            << en.fileMessages[i].toStdString();
    // A word that means something else in its frame: 打开/关闭 of the port and of the LED.
    for (const char* text :
         {"cmdOpenPort: Open", "cmdClosePort: Close", "Command13: On", "Command14: Off",
          "Command32: On", "Command31: Off", "LEDMS: Off", "LEDMS: Mode 1"})
        EXPECT_TRUE(en.window.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(AppTitle(), QStringLiteral("TQM8LK Setup Tool"));
    EXPECT_EQ(en.window.value(0), QStringLiteral("TQM8LK Setup Tool V1.0"));
    EXPECT_TRUE(en.splash.contains(QStringLiteral("labURL: User manual")));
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
    EXPECT_EQ(zh.window.value(0), QStringLiteral("TQM8LK 调试软件 V1.0"));
    EXPECT_TRUE(zh.splash.contains(QStringLiteral("Frame1: 版权信息")));
    EXPECT_TRUE(zh.splash.contains(QStringLiteral("labURL: 使用说明")));
    EXPECT_TRUE(zh.monitor.contains(QStringLiteral("模块: 地址 = 1, 波特率 = 9600\n")));
    EXPECT_TRUE(zh.monitor.contains(QStringLiteral("检测已停止!\n")));
    EXPECT_EQ(zh.detectCaptions, (QStringList{"停止查找", "自动查找", "停止查找", "自动查找"}));
    EXPECT_EQ(zh.menu,
              (QStringList{"copy: 复制", "selectAll: 全选", "clear: 清除", "saveLog: 保存日志…",
                           "timeStamps: 时间戳", "logToFile: 记录到文件",
                           "logFilePath: " + zh.logFile, "trend: 温度曲线"}));
    EXPECT_EQ(zh.trend.value(0), QStringLiteral("温度曲线"));
    for (const char* text :
         {"span: 1 分钟", "span: 10 分钟", "span: 1 小时", "span: 全部", "pause: 暂停",
          "poll: 定时读取", "pollSeconds: 2 秒", "saveCsv: 保存为CSV", "savePng: 保存为PNG",
          ": 时间范围", "chart: 时间", "chart: 温度 (°C)"})
        EXPECT_TRUE(zh.trend.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(zh.fileDialogs, (QStringList{"保存日志", "日志文件 (*.log *.txt)", "保存为CSV",
                                           "CSV 文件 (*.csv)", "保存为PNG", "PNG 图像 (*.png)"}));
    ASSERT_EQ(zh.fileMessages.size(), 8);
    for (const auto& [i, start] :
         std::vector<std::pair<int, const char*>>{{0, "无法记录到文件!\r\n无法创建文件夹 "},
                                                  {2, "日志保存失败!\r\n"},
                                                  {4, "温度曲线 CSV 保存失败!\r\n"},
                                                  {6, "温度曲线 PNG 保存失败!\r\n"}})
        EXPECT_TRUE(zh.fileMessages[i].startsWith(QString::fromUtf8(start)))
            << zh.fileMessages[i].toStdString();

    // The English run shows the same controls and takes the same paths: where the Chinese
    // text holds no Chinese (numbers, port names, hex frames, CLR), English shows it unchanged.
    use(kLanguageEnglish);
    const Observed en = Drive();
    ASSERT_EQ(en.window.size(), zh.window.size());
    ASSERT_EQ(en.messages.size(), zh.messages.size());
    ASSERT_EQ(en.splash.size(), zh.splash.size());
    // The log's place is a folder of each run's own.
    const QString logFile = QStringLiteral("<log file>");
    for (const auto& [enTexts, zhTexts] : std::vector<std::pair<QStringList, QStringList>>{
             {en.window, zh.window},
             {en.detectCaptions, zh.detectCaptions},
             {QStringList(en.menu).replaceInStrings(en.logFile, logFile),
              QStringList(zh.menu).replaceInStrings(zh.logFile, logFile)},
             {en.trend, zh.trend}}) {
        ASSERT_EQ(enTexts.size(), zhTexts.size());
        for (int i = 0; i < zhTexts.size(); ++i) {
            if (!HasChinese(zhTexts[i]))
                EXPECT_EQ(enTexts[i], zhTexts[i]);
            else
                EXPECT_NE(enTexts[i], zhTexts[i]);
        }
    }
    EXPECT_EQ(en.monitor.count('\n'), zh.monitor.count('\n'));
}

// Qt's own texts (the buttons of message boxes and file dialogs) speak the window's language:
// Chinese from Qt's translations in the Chinese window, Qt's English in the English one.
TEST(QtsOwnTexts, FollowTheWindowsLanguage) {
    EXPECT_EQ(MakeQtTranslator(kLanguageEnglish), nullptr);
    const std::unique_ptr<QTranslator> zh = MakeQtTranslator(kLanguageChinese);
    ASSERT_NE(zh, nullptr) << "qtbase_zh_CN.qm is missing (Debian: qt6-translations-l10n)";
    const auto buttonTexts = [] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return QStringList{box.button(QDialogButtonBox::Ok)->text(),
                           box.button(QDialogButtonBox::Cancel)->text()};
    };
    const QStringList english = buttonTexts();
    QCoreApplication::installTranslator(zh.get());
    const QStringList chinese = buttonTexts();
    QCoreApplication::removeTranslator(zh.get());
    EXPECT_EQ(english, (QStringList{"OK", "Cancel"}));
    EXPECT_EQ(chinese, (QStringList{"确定", "取消"}));
}

}  // namespace
}  // namespace tqm::testing
