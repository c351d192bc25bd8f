// The window 校准 over the main window's open port, in virtual time: a module that reads 1.2
// degrees high is brought onto the reference, the readings and progress are shown as they come,
// the certificate is shown and saved.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/startup/app_options.h"
#include "app/windows/calibration_entry.h"
#include "app/windows/frm_bus.h"
#include "app/windows/frm_calibration.h"
#include "main_window_world.h"
#include "mainwindow/main_window_logic.h"
#include "module/registers.h"
#include "window/request_cycle.h"
#include "window/survey_panel.h"

namespace tqm::testing {
namespace {

// Drives the calibration window with simulated modules, a scheduler the tests step themselves, and
// file dialogs whose answers are set beforehand. A test opens the port, fills in the boxes, starts
// a run and advances virtual time until it ends or waits for a reference, then reads the window,
// the module's registers and the message texts. This sink stands at the end of that path: it keeps
// the records in order of arrival, so that tests can count them and look at their verdict and
// station.
struct CollectingSink : RecordSink {
    std::vector<OperationRecord> records;
    QString Record(const OperationRecord& r) override {
        records.push_back(r);
        return {};
    }
};

// Adds a calibration window of its own to the main window's world. It works on the main window's
// panel, so port, requests and scheduler are shared with the main window.
struct CalibrationWindowWorld : MainWindowWorld {
    CollectingSink sink;
    AnsweringFileDialogs files;
    std::unique_ptr<frmCalibration> calibration;

    // The module is replaced before the window is shown, with an error of 12 tenths, that is 1.2
    // degrees high, and a little noise. panel() goes through the main window, so the sink and the
    // calibration window can only be set up after show().
    CalibrationWindowWorld() {
        ModuleConfig c;
        Ambient air;
        air.sensorErrorTenths = 12;
        air.noiseTenths = 1;
        c.ambient = air;
        module3 = ModuleModel(c, sched.now());
        show();
        panel().setRecordSink(&sink);
        calibration = std::make_unique<frmCalibration>(panel(), files);
    }
    // The composition root's, which the window shows.
    CalibrationPanel& panel() { return window->pieces().calibration(); }
    // The calibration window is built on the main window's panel and on the file dialogs, so it
    // goes before either of them.
    ~CalibrationWindowWorld() { calibration.reset(); }

    // COM3 open and station 1 in the address box, as a user leaves them.
    void ready() {
        // Selecting the old address first makes the typed digit replace it instead of being added
        // to it.
        openCom3();
        line("Slaveaddr")->selectAll();
        QTest::keyClicks(line("Slaveaddr"), QStringLiteral("1"));
    }

    // Runs until the calibration has ended, or ten virtual minutes.
    void runOut() {
        // Nothing is reported when the limit of 6000 steps of 100 ms is reached, so callers check
        // running() or the panel's state afterwards.
        for (int i = 0; i < 6000 && calibration->running(); ++i)
            sched.advance(100);
    }
};

TEST(CalibrationWindow, TheMainWindowsButtonOpensIt) {
    MainWindowWorld w;
    frmMain& main = w.show();
    auto* button = main.findChild<QPushButton*>(QStringLiteral("cmdCalibration"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    MainWindowWorld::click(button);
    // The window is reached through the main window's own entry here, not through the fixture's
    // separate one, since the button is what is under test.
    ASSERT_NE(main.calibration().window(), nullptr);
    EXPECT_TRUE(main.calibration().window()->isVisible());
    // The port is closed and no module has been read yet.
    EXPECT_EQ(main.calibration().window()->windowTitle(),
              QStringLiteral("校准 — 串口未打开, 地址 0"));
}

// The title names the port, its settings, the station and, once read, the module's id.
TEST(CalibrationWindow, TitleNamesThePortTheStationAndTheModule) {
    MainWindowWorld w;
    frmMain& main = w.show();
    w.openCom3();
    w.line("Slaveaddr")->selectAll();
    QTest::keyClicks(w.line("Slaveaddr"), QStringLiteral("1"));
    MainWindowWorld::click(w.button("Command29"));  // 读取 the module's ID
    // The reply needs virtual time to arrive. The box is trimmed before the test for text, so that
    // blanks alone do not count as an ID.
    ASSERT_TRUE(w.sched.advanceUntil(
        [&] { return w.line("random_ID")->text().trimmed().size() > 0; }, 2000));
    frmCalibration& c = main.calibration().Show();
    const QString id = w.line("random_ID")->text().trimmed();
    EXPECT_EQ(c.windowTitle(), "校准 — COM3  9600 8N1, 地址 1, ID " + id)
        << c.windowTitle().toStdString();
    // The bus window's title has the same form after its own name, so a change to the shared part
    // must be made in both expectations.
    EXPECT_EQ(main.ShowBus().windowTitle(), "总线 — COM3  9600 8N1, 地址 1, ID " + id);
}

TEST(CalibrationWindow, CalibratesShowsTheReadingsAndTheCertificateBeforeSaving) {
    CalibrationWindowWorld w;
    w.ready();
    frmCalibration& c = *w.calibration;
    c.referenceBox()->setValue(25.0);
    c.operatorBox()->setText(QStringLiteral("Li Wei"));
    // Starting at -1 lets a first value of 0 count as progress. The flag stays set once raised: 40
    // followed by 30 sets it, and a later 100 does not clear it.
    int shownProgress = -1;
    bool progressWentBack = false;
    QObject::connect(c.progressBar(), &QProgressBar::valueChanged, [&](int v) {
        progressWentBack = progressWentBack || v < shownProgress;
        shownProgress = v;
    });
    c.Start();
    // A refusal to start is told in a message box, so the texts of the boxes are printed if this
    // fails.
    ASSERT_TRUE(c.running()) << w.dialogs.texts().join('\n').toStdString();
    w.runOut();
    ASSERT_FALSE(c.running());

    EXPECT_EQ(c.progressBar()->value(), 100);
    EXPECT_FALSE(progressWentBack);
    EXPECT_EQ(c.statusLabel()->text(), QStringLiteral("合格"));
    const QStringList lines = c.readingsView()->toPlainText().split(QLatin1Char('\n'));
    EXPECT_GE(lines.size(), 20);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("校准前"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("校准后"))) << lines.last().toStdString();
    // The register is an unsigned word holding a signed number of tenths: -12 is stored as 65524,
    // and the cast brings it back. It cancels the module's error of +12, and the certificate shows
    // it as -1.2.
    EXPECT_EQ(static_cast<std::int16_t>(*w.module3.ReadRegister(reg::kOffset, w.sched.now())), -12);

    // The certificate is on show before anything is saved.
    ASSERT_NE(c.certificate(), nullptr);
    EXPECT_FALSE(c.page().isNull());
    EXPECT_EQ(c.certificate()->Find(QStringLiteral("operator"))->value, QStringLiteral("Li Wei"));
    EXPECT_EQ(c.certificate()->Find(QStringLiteral("port"))->value, QStringLiteral("COM3"));
    EXPECT_EQ(c.certificate()->Find(QStringLiteral("offset-after"))->value, QStringLiteral("-1.2"));
    ASSERT_EQ(w.sink.records.size(), 1U);
    EXPECT_TRUE(w.sink.records[0].passed);
    // The operator's name is also kept in the settings, without a separate save by the user.
    EXPECT_EQ(w.settings.values.value(QStringLiteral("Calibration/Operator")),
              QStringLiteral("Li Wei"));

    QTemporaryDir dir;
    // The fake dialog returns whatever path is in answer, so it must be set before each save.
    w.files.answer = dir.filePath(QStringLiteral("c.pdf"));
    EXPECT_TRUE(c.SavePdf());
    w.files.answer = dir.filePath(QStringLiteral("c.csv"));
    EXPECT_TRUE(c.SaveCsv());
    // The size shows that the PDF has content; a file that was merely created would pass a test
    // for existence.
    EXPECT_GT(QFile(dir.filePath(QStringLiteral("c.pdf"))).size(), 1000);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("c.csv"))));
    // Each save says where it went.
    EXPECT_EQ(
        w.dialogs.texts(),
        (QStringList{"证书 PDF 已保存\r\n" + QDir::toNativeSeparators(dir.filePath("c.pdf")),
                     "证书 CSV 已保存\r\n" + QDir::toNativeSeparators(dir.filePath("c.csv"))}));
}

TEST(CalibrationWindow, WithThePortClosedSaysSoAndSendsNothing) {
    CalibrationWindowWorld w;
    // Neither a port nor a reference is given here. The single message is about the port, which
    // shows that it is checked before the reference.
    w.calibration->Start();
    EXPECT_FALSE(w.calibration->running());
    EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("串口未打开!")});
    EXPECT_TRUE(w.sink.records.empty());
}

TEST(CalibrationWindow, StopEndsItWithARecordThatSaysSo) {
    CalibrationWindowWorld w;
    w.ready();
    w.calibration->referenceBox()->setValue(25.0);
    w.calibration->Start();
    // Three virtual seconds are enough to be under way but not finished, which the next line
    // confirms before the stop.
    w.sched.advance(3000);
    ASSERT_TRUE(w.calibration->running());
    w.calibration->Stop();
    // Virtual time has to go on after Stop() so that a run which does not end at once can still
    // close with its record.
    w.runOut();
    EXPECT_FALSE(w.calibration->running());
    EXPECT_EQ(w.calibration->statusLabel()->text(), QStringLiteral("不合格: 已停止"));
    ASSERT_EQ(w.sink.records.size(), 1U);
    EXPECT_FALSE(w.sink.records[0].passed);
    // A stopped run leaves no correction in the module. The test does not tell whether the offset
    // was never written or was put back.
    EXPECT_EQ(*w.module3.ReadRegister(reg::kOffset, w.sched.now()), 0);
    // The window's station is the host's, as the command line's is.
    EXPECT_EQ(w.sink.records[0].station, QSysInfo::machineHostName());
}

// A reference left as the window opened is no reference: nothing starts until one is typed,
// and the box shows none to begin with.
TEST(CalibrationWindow, RefusesToStartUntilAReferenceIsTyped) {
    CalibrationWindowWorld w;
    w.ready();
    frmCalibration& c = *w.calibration;
    // A Qt spin box shows its special text only while its value is the minimum, so the minimum
    // stands for no reference typed.
    EXPECT_EQ(c.referenceBox()->text(), c.referenceBox()->specialValueText());
    EXPECT_FALSE(c.referenceBox()->text().contains(QStringLiteral("25")));
    int sent = 0;
    // Counts the frames at the exchange, below the window. The virtual second further down gives a
    // delayed request time to show up before the count is compared with 0.
    w.logic().requests().exchange().Sent.connect([&](const Bytes&) { ++sent; });
    c.Start();
    EXPECT_FALSE(c.running());
    EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("请先输入参考值!")});
    w.sched.advance(1000);
    EXPECT_EQ(sent, 0);

    c.referenceBox()->setFocus();
    // The special text has to be selected so that the typed number replaces it.
    c.referenceBox()->selectAll();
    QTest::keyClicks(c.referenceBox(), QStringLiteral("24.5"));
    EXPECT_DOUBLE_EQ(c.referenceBox()->value(), 24.5);
    c.Start();
    EXPECT_TRUE(c.running());
    c.Stop();
    w.runOut();
}

// The station (工位) is the settings' [Records] Station where one is set, and can be changed.
TEST(CalibrationWindow, StationDefaultsToTheRecordsSetting) {
    CalibrationWindowWorld w;
    // The setting is saved before a second window is built, because the fixture's own window was
    // made without it.
    w.settings.SaveSetting(QStringLiteral("Records"), QStringLiteral("Station"),
                           QStringLiteral("Bench 3"));
    frmCalibration c(w.panel(), w.files);
    EXPECT_EQ(c.stationBox()->text(), QStringLiteral("Bench 3"));
    w.ready();
    c.referenceBox()->setValue(25.0);
    c.stationBox()->setText(QStringLiteral("Bench 4"));
    c.Start();
    ASSERT_TRUE(c.running());
    c.Stop();
    // Has its own loop because runOut() asks the fixture's window, not this one; 100 steps of 100
    // ms give it ten virtual seconds.
    for (int i = 0; i < 100 && c.running(); ++i)
        w.sched.advance(100);
    ASSERT_EQ(w.sink.records.size(), 1U);
    EXPECT_EQ(w.sink.records[0].station, QStringLiteral("Bench 4"));
}

// A bath on the one line: the window's table has a row per module, the one with a sensor error
// fails alone with its reason, and once the first set-point is done the window asks for the
// second's reference; every certificate is saved in the one folder.
TEST(CalibrationWindow, ABathOfTwoAtTwoSetPointsRowByRow) {
    CalibrationWindowWorld w;
    ModuleConfig c;
    c.address = 2;
    Ambient air;
    air.noiseTenths = 1;
    c.ambient = air;
    // This module is declared after the world and is destroyed before it, so the line is detached
    // at the end of the test while the module still exists.
    ModuleModel second(c, w.sched.now());
    second.Faults().sensorError = true;
    w.ports.join(3, second);
    w.ready();
    frmCalibration& win = *w.calibration;
    win.referenceBox()->setValue(25.0);
    win.stationsBox()->setText(QStringLiteral("1,2"));
    win.setPointsBox()->setValue(2);
    win.customerBox()->setText(QStringLiteral("Acme"));
    win.ambientBox()->setValue(21.5);
    win.Start();
    ASSERT_TRUE(win.running()) << w.dialogs.texts().join('\n').toStdString();
    ASSERT_EQ(win.table()->rowCount(), 2);
    w.runOut();
    // A run with more set-points pauses here instead of ending. Only the panel's state tells this
    // pause from the end.
    ASSERT_EQ(w.panel().state(), CalibrationPanel::State::AwaitingReference);
    EXPECT_TRUE(win.nextPointButton()->isEnabled());
    EXPECT_EQ(win.statusLabel()->text(),
              QStringLiteral("设定点 1 已完成, 请输入设定点 2 的参考值"));
    // The columns used below are 0 for the address, 4 for the offset, 7 for the verdict and 8 for
    // the reason of a failure.
    const auto cell = [&win](int row, int col) { return win.table()->item(row, col)->text(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("-1.2"));
    EXPECT_EQ(cell(0, 7), QStringLiteral("合格"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("2"));
    EXPECT_EQ(cell(1, 7), QStringLiteral("不合格"));
    EXPECT_TRUE(cell(1, 8).startsWith(QStringLiteral("传感器错误"))) << cell(1, 8).toStdString();
    const QStringList lines = win.readingsView()->toPlainText().split(QLatin1Char('\n'));
    // With several stations a line of readings starts with the address; with one it starts with
    // the phase, as the single calibration above expects.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("地址 "))) << lines.first().toStdString();

    // The next reference is asked for: the box is emptied until one is typed.
    EXPECT_EQ(win.referenceBox()->text(), win.referenceBox()->specialValueText());
    // Going on with the box empty is refused: the state does not change until a value is entered.
    win.NextPoint();
    EXPECT_EQ(w.panel().state(), CalibrationPanel::State::AwaitingReference);
    win.referenceBox()->setValue(25.0);
    MainWindowWorld::click(win.nextPointButton());
    ASSERT_TRUE(win.running());
    w.runOut();
    ASSERT_EQ(w.panel().state(), CalibrationPanel::State::Done);
    EXPECT_EQ(win.progressBar()->value(), 100);
    EXPECT_EQ(win.statusLabel()->text(), QStringLiteral("2 个模块中 1 个合格"));
    ASSERT_NE(win.certificate(), nullptr);
    EXPECT_EQ(win.certificate()->Find(QStringLiteral("customer"))->value, QStringLiteral("Acme"));
    EXPECT_EQ(win.certificate()->Find(QStringLiteral("ambient"))->value, QStringLiteral("21.5"));
    // Two modules at two set-points leave three records, not four, so the count is not simply
    // modules times set-points.
    EXPECT_EQ(w.sink.records.size(), 3U);
    // The second row picked: its module's certificate is shown and saved.
    EXPECT_EQ(win.certificate()->Find(QStringLiteral("station-address"))->value,
              QStringLiteral("1"));
    // The first row's page is kept as an image, so that picking the second row can be seen to
    // redraw it and not only to change the certificate behind it.
    const QImage first = win.page();
    win.table()->setCurrentCell(1, 0);
    EXPECT_FALSE(win.certificate()->passed);
    EXPECT_NE(win.page(), first);
    EXPECT_EQ(win.certificate()->Find(QStringLiteral("station-address"))->value,
              QStringLiteral("2"));

    QTemporaryDir dir;
    w.files.answer = dir.filePath(QStringLiteral("second.csv"));
    ASSERT_TRUE(win.SaveCsv());
    QFile csv(w.files.answer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The reason is in English in the CSV although the window shows it in Chinese.
    EXPECT_TRUE(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("sensor error")));

    // Only the folder of this answer matters to SaveAll(): the files are named after each
    // station's address, and x.pdf is not among those expected.
    w.files.answer = dir.filePath(QStringLiteral("x.pdf"));
    ASSERT_TRUE(win.SaveAll());
    for (const char* name : {"station-1.pdf", "station-1.csv", "station-2.pdf", "station-2.csv"})
        EXPECT_GT(QFile(dir.filePath(QLatin1String(name))).size(), 100) << name;
    w.ports.detach(3);
}

// The modules the bus window found become the window's stations at one button: each module once,
// a shared address not at all.
TEST(CalibrationWindow, TakesTheBusWindowsModulesAsItsStations) {
    MainWindowWorld w;
    std::vector<std::unique_ptr<ModuleModel>> more;
    // Address 4 is given twice with different seeds to make a collision, and 9 comes first so that
    // the order of joining differs from the order of addresses.
    for (const auto& [address, seed] : {std::pair<int, int>{9, 91}, {4, 41}, {4, 42}}) {
        ModuleConfig c;
        c.address = static_cast<std::uint8_t>(address);
        c.seed = static_cast<std::uint32_t>(seed);
        more.push_back(std::make_unique<ModuleModel>(c, w.sched.now()));
        w.ports.join(3, *more.back());
    }
    frmMain& main = w.show();
    w.pick(w.combo("ComboPort"), w.combo("ComboPort")->findText(QStringLiteral("COM3")));
    w.pick(w.combo("Combt"), w.combo("Combt")->findText(QStringLiteral("9600")));
    frmCalibration& c = main.calibration().Show();
    auto* found = c.findChild<QPushButton*>(QStringLiteral("foundStations"));
    ASSERT_NE(found, nullptr);
    MainWindowWorld::click(found);
    // Pressing the button before a survey must leave the box empty and do no harm.
    EXPECT_EQ(c.stationsBox()->text(), QString()) << "no survey yet";

    main.survey().setOnlyWindowSettings(true);
    ASSERT_TRUE(main.survey().Start());
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !main.survey().running(); }, 600000));
    MainWindowWorld::click(found);
    // The world's own module at 1 and the one at 9 remain, lowest first; both modules at 4 are
    // left out because a shared address cannot be told apart.
    EXPECT_EQ(c.stationsBox()->text(), QStringLiteral("1,9"));
    // The extra modules were declared after the world and die before it, so the window is deleted
    // and the line detached by hand while they still exist.
    delete w.window;
    w.window = nullptr;
    w.ports.detach(3);
}

// At the size the main window opens it, in Chinese and in English, every caption and button of
// the window shows its whole text, and the table shows every column's header without scrolling.
class CalibrationWindowLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(CalibrationWindowLayout, ShowsEveryCaptionWhole) {
    // Declared outside the inner block so that the translator outlives the windows that use it.
    std::unique_ptr<QTranslator> english;
    if (QString::fromLatin1(GetParam()) == kLanguageEnglish) {
        english = MakeTranslator(kLanguageEnglish);
        ASSERT_NE(english, nullptr);
        QCoreApplication::installTranslator(english.get());
    }
    {
        MainWindowWorld w;
        frmMain& main = w.show();
        frmCalibration& c = main.calibration().Show();
        // Lets Qt carry out the pending layout, since the widths measured below are not settled
        // before that.
        QApplication::processEvents();
        ASSERT_TRUE(c.isVisible());
        int checked = 0;
        for (const QWidget* child : c.findChildren<QWidget*>()) {
            if (!child->isVisible())
                continue;
            const auto* label = qobject_cast<const QLabel*>(child);
            const auto* button = qobject_cast<const QPushButton*>(child);
            // Leaves out labels that are empty or show a picture, and widgets that are neither
            // label nor button. A button is always measured.
            if ((label == nullptr || label->text().isEmpty() || !label->pixmap().isNull()) &&
                button == nullptr)
                continue;
            const QString text = label != nullptr ? label->text() : button->text();
            // Compares the width of the text in the widget's own font with the room inside its
            // frame: a text needing 80 pixels fails in a label with 79.
            const int need = child->fontMetrics().horizontalAdvance(text);
            EXPECT_GE(child->contentsRect().width(), need) << text.toStdString();
            ++checked;
        }
        // Guards against passing without having measured anything, for example if the children
        // were no longer found.
        EXPECT_GE(checked, 20);
        QTableWidget* t = c.table();
        const int shown = t->viewport()->width();
        int needed = 0;
        // The last column is left out of the sum: with 9 columns, 0 to 7 are added. The check is
        // that these leave the start of the last one in view.
        for (int col = 0; col + 1 < t->columnCount(); ++col)
            needed += t->horizontalHeader()->sectionSize(col);
        EXPECT_LE(needed, shown);
    }
    if (english)
        QCoreApplication::removeTranslator(english.get());
}

// The value en has to equal the constant for English, or no translator is installed and both runs
// test the Chinese texts.
INSTANTIATE_TEST_SUITE_P(BothLanguages, CalibrationWindowLayout, ::testing::Values("zh", "en"));

// Every text the window shows: title, labels, buttons, tool tips, the table's header and cells,
// the status and the readings.
QStringList TextsOf(frmCalibration& c) {
    QStringList texts{c.windowTitle(), c.readingsView()->toPlainText()};
    for (const QWidget* w : c.findChildren<QWidget*>()) {
        if (!w->toolTip().isEmpty())
            texts << w->toolTip();
        // Each widget gives the text of the first type that fits. Spin boxes give their text with
        // any special value, line edits only their placeholder, since what is typed into them is
        // not translated.
        if (auto* l = qobject_cast<const QLabel*>(w))
            texts << l->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            texts << b->text();
        else if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
            texts << s->text();
        else if (auto* e = qobject_cast<const QLineEdit*>(w))
            texts << e->placeholderText();
    }
    QTableWidget* t = c.table();
    for (int col = 0; col < t->columnCount(); ++col)
        texts << t->horizontalHeaderItem(col)->text();
    for (int r = 0; r < t->rowCount(); ++r) {
        // item() returns null for a cell never filled, so this relies on the window giving every
        // cell of a row an item.
        for (int col = 0; col < t->columnCount(); ++col)
            texts << t->item(r, col)->text();
    }
    return texts;
}

TEST(CalibrationWindow, InEnglishLeavesNoChinese) {
    std::unique_ptr<QTranslator> english = MakeTranslator(kLanguageEnglish);
    ASSERT_NE(english, nullptr);
    // Installed before any window is made, so that texts set during construction are translated
    // too.
    QCoreApplication::installTranslator(english.get());
    // Besides the ideographs, the ranges take in Chinese punctuation and full-width forms, so a
    // full-width comma or colon left in an English text is found as well.
    static const QRegularExpression cjk(QStringLiteral(
        "[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
    QStringList seen;
    {
        CalibrationWindowWorld w;
        ModuleConfig c;
        c.address = 2;
        ModuleModel second(c, w.sched.now());
        // A module that does not answer brings a failure's reason into the table, so that this
        // text is checked too.
        second.Faults().silent = true;
        w.ports.join(3, second);
        frmCalibration& win = *w.calibration;
        seen << TextsOf(win);
        win.Start();  // no port, no reference
        w.ready();
        // The port is now open but no reference is typed, which brings up the second of the two
        // refusals.
        win.Start();
        win.referenceBox()->setValue(25.0);
        win.stationsBox()->setText(QStringLiteral("1,2"));
        win.setPointsBox()->setValue(2);
        win.Start();
        ASSERT_TRUE(win.running());
        w.sched.advance(3000);
        seen << TextsOf(win);  // the phases
        w.runOut();
        seen << TextsOf(win);  // the next set-point asked for, a failure's reason
        // Stops during the pause between the set-points, which gives the closing status without a
        // second run.
        win.Stop();
        seen << TextsOf(win);  // the end
        QTemporaryDir dir;
        // The folder does not exist, so saving fails and its message joins the two refusals; hence
        // at least three texts are expected.
        w.files.answer = dir.filePath(QStringLiteral("missing/x.pdf"));
        win.SaveAll();
        seen << w.files.titles << w.files.filters;
        for (const QString& t : w.dialogs.texts())
            seen << t;
        EXPECT_GE(w.dialogs.texts().size(), 3);
        w.ports.detach(3);
    }
    QCoreApplication::removeTranslator(english.get());
    for (const QString& t : seen)
        EXPECT_FALSE(t.contains(cjk)) << t.toStdString();
    // One known translation must be present. Without it, the loop above would also pass on a list
    // that held no status text at all.
    EXPECT_TRUE(seen.contains(QStringLiteral("1 of 2 modules passed")) ||
                seen.contains(QStringLiteral("Set-point 1 done: enter the reference value of "
                                             "set-point 2")))
        << seen.join('|').toStdString();
}

}  // namespace
}  // namespace tqm::testing
