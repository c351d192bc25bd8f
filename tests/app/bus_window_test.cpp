// The bus window (总线) over the real main window, offscreen: opened from the extended view's
// monitor menu or F8, the survey of the line on the window's port with its estimate, progress
// and 停止, the table with its verdicts, the pick into the main window, 改地址… and 保存CSV…;
// and the same window against tqm8lk-sim with several modules on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <memory>

#include "app/startup/app_options.h"
#include "app/windows/calibration_entry.h"
#include "app/windows/frm_bus.h"
#include "app/windows/monitor_menu.h"
#include "app/windows/profile_buttons.h"
#include "main_window_world.h"
#include "module/registers.h"
#include "support/fakes.h"
#include "support/qt_line_platform.h"
#include "support/sim_process.h"
#include "window/request_cycle.h"
#include "window/survey_panel.h"

namespace tqm::testing {
namespace {

// The main window with COM3's line holding the module at 1, two modules at 7 and one at 30.
struct BusWindowWorld : MainWindowWorld {
    // Held by pointer because the port is given a reference to each model: the vector may grow
    // without moving them. In the order joined, 0 and 1 are the modules at 7 and 2 is the one at
    // 30.
    std::vector<std::unique_ptr<ModuleModel>> more;
    AnsweringFileDialogs files;
    QTemporaryDir dir;

    BusWindowWorld() {
        join(7, 71, 5);
        join(7, 72, 6);
        join(30, 31, 5);
        show();
        window->setFileDialogs(files);
        pick(combo("ComboPort"), combo("ComboPort")->findText(QStringLiteral("COM3")));
        pick(combo("Combt"), combo("Combt")->findText(QStringLiteral("9600")));
    }
    // The window goes first, while the port, the models and the file dialogs it was given still
    // exist; the members above are destroyed only after this body. The cleared pointer leaves
    // nothing dangling for the base class.
    ~BusWindowWorld() {
        delete window;
        window = nullptr;
        ports.detach(3);
    }
    ModuleModel& join(std::uint8_t address, std::uint32_t seed, std::uint32_t turnaroundMs) {
        ModuleConfig c;
        c.address = address;
        c.seed = seed;
        c.turnaroundMs = turnaroundMs;
        more.push_back(std::make_unique<ModuleModel>(c, sched.now()));
        ports.join(3, *more.back());
        return *more.back();
    }
    frmBus& bus() { return window->ShowBus(); }
    QStringList column(int col) {
        QStringList cells;
        QTableWidget* t = bus().table();
        for (int row = 0; row < t->rowCount(); ++row)
            cells << t->item(row, col)->text();
        return cells;
    }
    // The row showing this address, or -1 if the table has none. Modules sharing an address share
    // a row, so the first match is the row meant.
    int rowOf(const QString& address) { return int(column(0).indexOf(address)); }
    // Runs a whole survey at the window's own settings in virtual time. The assertion returns from
    // this helper alone, so a caller goes on after a failure; and a survey that never started also
    // satisfies the wait, which is why callers check the table afterwards.
    void survey() {
        bus().onlyWindowSettings()->setChecked(true);
        click(bus().startButton());
        ASSERT_TRUE(sched.advanceUntil([&] { return !window->survey().running(); }, 600000));
    }
};

TEST(BusWindow, OpensFromTheExtendedViewsMenuAndF8) {
    BusWindowWorld w;
    // Searches by object name, so the result does not depend on the language of the menu texts. It
    // looks at the menu's own actions and does not go into submenus.
    auto actionNamed = [](QMenu* menu, const char* name) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (a->objectName() == QLatin1String(name))
                return a;
        }
        return nullptr;
    };
    // The menu is built anew for each view, and the caller owns it. The extended one has to stay
    // alive until its action has been triggered below.
    std::unique_ptr<QMenu> plain(w.window->monitorMenu().Build());
    EXPECT_EQ(actionNamed(plain.get(), "bus"), nullptr);
    w.window->setExtendedView(true);
    std::unique_ptr<QMenu> extended(w.window->monitorMenu().Build());
    QAction* bus = actionNamed(extended.get(), "bus");
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->shortcut(), frmMain::busKey());
    // Asked through busWindow(), since the fixture's bus() goes through ShowBus() and could not
    // tell whether the action made the window.
    EXPECT_EQ(w.window->busWindow(), nullptr);
    bus->trigger();
    ASSERT_NE(w.window->busWindow(), nullptr);
    EXPECT_TRUE(w.bus().isVisible());
    w.bus().close();

    // Activation arrives asynchronously from the window system, so the key is sent only once the
    // main window is known to be active. The extended view is still on from above.
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    QTest::keyClick(w.window, Qt::Key_F8);
    EXPECT_TRUE(w.bus().isVisible());
}

// Each row shows its station's line health beside the verdict, as the panel (and tqm8lk-cli
// survey) tells it: the clean module's reads all answered, the shared address's all collided.
TEST(BusWindow, EachRowShowsItsLineHealth) {
    BusWindowWorld w;
    w.survey();
    QTableWidget* t = w.bus().table();
    QStringList headers;
    for (int c = 0; c < t->columnCount(); ++c)
        headers << t->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"地址", "设置", "ID", "传感器", "温度", "结论"}
                        << SurveyPanel::HealthColumns() << "依据"));
    const auto& rows = w.window->survey().report().stations;
    ASSERT_EQ(t->rowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < t->rowCount(); ++r) {
        const QStringList cells = w.window->survey().HealthCells(rows[std::size_t(r)]);
        for (int c = 0; c < SurveyPanel::kHealthColumns; ++c)
            EXPECT_EQ(t->item(r, 6 + c)->text(), cells[c]) << r << " " << c;
        EXPECT_EQ(t->item(r, t->columnCount() - 1)->text(), rows[std::size_t(r)].evidence);
    }
    const int clean = w.rowOf(QStringLiteral("30"));
    const int shared = w.rowOf(QStringLiteral("7"));
    ASSERT_GE(clean, 0);
    ASSERT_GE(shared, 0);
    EXPECT_EQ(t->item(clean, 7)->text(), QStringLiteral("0")) << "no read of 30 failed";
    EXPECT_NE(t->item(shared, 7)->text(), QStringLiteral("0"));
    EXPECT_EQ(t->item(shared, 7)->text(), t->item(shared, 11)->text()) << "each a CRC error";
}

// Follows one survey from the idle window to the finished table, then uses that table to set the
// main window. The steps build on each other: the row checks need the survey complete, and the
// pick needs the row of the module at 30.
TEST(BusWindow, SurveysWithEstimateProgressAndVerdictsThenPicksAModule) {
    BusWindowWorld w;
    frmBus& bus = w.window->ShowBus();
    // Before it starts: the estimate, at the window's settings once so chosen.
    EXPECT_TRUE(bus.estimate()->text().contains(QStringLiteral("48")))
        << bus.estimate()->text().toStdString();
    bus.onlyWindowSettings()->setChecked(true);
    EXPECT_EQ(bus.estimate()->text(), w.window->survey().EstimateText());
    EXPECT_TRUE(bus.estimate()->text().contains(QStringLiteral("9600 8N1")));
    EXPECT_FALSE(bus.stopButton()->isEnabled());
    EXPECT_FALSE(bus.saveCsvButton()->isEnabled());

    w.click(bus.startButton());
    EXPECT_FALSE(bus.startButton()->isEnabled());
    EXPECT_TRUE(bus.stopButton()->isEnabled());
    // While the survey has the port, the main window's controls checked here are locked. The same
    // four are checked again after the end, so a control added to one group belongs in the other
    // as well.
    EXPECT_FALSE(w.button("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(w.button("Command8")->isEnabled());
    EXPECT_FALSE(w.window->profileButtons().loadButton()->isEnabled());
    EXPECT_FALSE(w.window->calibration().button()->isEnabled());
    // Half-way, the bar and the phase say where it is.
    ASSERT_TRUE(w.sched.advanceUntil([&] { return bus.progress()->value() >= 40; }, 600000));
    EXPECT_TRUE(bus.phase()->text().contains(QStringLiteral("扫描地址")))
        << bus.phase()->text().toStdString();
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !w.window->survey().running(); }, 600000));
    EXPECT_EQ(bus.progress()->value(), 100);
    EXPECT_TRUE(bus.startButton()->isEnabled());
    EXPECT_TRUE(w.button("cmdOpenPort")->isEnabled());
    EXPECT_TRUE(w.button("Command8")->isEnabled());
    EXPECT_TRUE(w.window->profileButtons().loadButton()->isEnabled());
    EXPECT_TRUE(w.window->calibration().button()->isEnabled());
    // The monitor showed the survey's frames.
    EXPECT_TRUE(w.monitor()->toPlainText().contains(QStringLiteral("发送: ")));

    // Four modules answer on the line but three rows are expected: the two at 7 are reported as
    // one shared address. The settings are the same in each row because the survey was limited to
    // those of the window.
    EXPECT_EQ(w.column(0), (QStringList{"1", "7", "30"}));
    EXPECT_EQ(w.column(1), (QStringList{"9600 8N1", "9600 8N1", "9600 8N1"}));
    EXPECT_EQ(w.column(5), (QStringList{"模块", "一个地址上有多个模块", "模块"}));
    // The expected value is read straight from the model, not over the line, so the cell is
    // compared with what the module really holds.
    EXPECT_EQ(w.column(2)[0],
              QString::number(*w.module3.ReadRegister(reg::kRandomId, w.sched.now())));
    EXPECT_FALSE(bus.table()->item(1, 5)->toolTip().isEmpty());  // the evidence

    // A shared address cannot be picked.
    bus.table()->selectRow(w.rowOf("7"));
    EXPECT_FALSE(bus.pickButton()->isEnabled());
    EXPECT_FALSE(bus.readdressButton()->isEnabled());
    // Double click on the module at 30: the main window's port, rate and address.
    w.pick(w.combo("Combt"), w.combo("Combt")->findText(QStringLiteral("19200")));
    // Rate and address are first set to values other than those of the row, 19200 and 1 against
    // 9600 and 30. Without that the checks after the double click could pass though nothing was
    // picked.
    w.line("Slaveaddr")->setText(QStringLiteral("1"));
    const int row = w.rowOf("30");
    bus.table()->selectRow(row);
    // An item view takes its mouse events on the viewport, and visualItemRect() gives viewport
    // coordinates, so the centre of the cell can be used as it is. A plain click comes first, as
    // it does in a real double click.
    const QRect cell = bus.table()->visualItemRect(bus.table()->item(row, 0));
    QTest::mouseClick(bus.table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(bus.table()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w.combo("ComboPort")->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(w.combo("Combt")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(w.combo("Parity")->currentIndex(), 0);
    EXPECT_EQ(w.combo("StopBit")->currentIndex(), 0);
    EXPECT_EQ(w.line("Slaveaddr")->text(), QStringLiteral("30"));
}

TEST(BusWindow, StopActsWithinOneAddressAndKeepsTheTable) {
    BusWindowWorld w;
    frmBus& bus = w.window->ShowBus();
    bus.onlyWindowSettings()->setChecked(true);
    int sent = 0;
    // Connected before the start, so the count covers the survey's requests from the first one on.
    w.logic().requests().exchange().Sent.connect([&](const Bytes&) { ++sent; });
    w.click(bus.startButton());
    // Past the modules at 7, before 30.
    ASSERT_TRUE(w.sched.advanceUntil(
        [&] { return bus.phase()->text().contains(QStringLiteral("扫描地址 20 ")); }, 600000));
    // The count is taken before the click and must be the same once the survey has ended: a
    // request already out may finish, but no further one is sent. The limit of 1000 is far below
    // the 600000 of a full run, so a stop that let the scan run on would fail here. The blank
    // after 20 in the text awaited above keeps an address such as 200 from matching.
    const int sentAtStop = sent;
    w.click(bus.stopButton());
    EXPECT_FALSE(bus.stopButton()->isEnabled());
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !w.window->survey().running(); }, 1000));
    EXPECT_EQ(sent, sentAtStop);
    EXPECT_LT(bus.progress()->value(), 100);
    EXPECT_EQ(w.column(0), (QStringList{"1", "7"}));
    EXPECT_TRUE(bus.phase()->text().contains(QStringLiteral("已停止")));
}

TEST(BusWindow, ReAddressesThePickedModuleAndSavesTheTableAsCsv) {
    BusWindowWorld w;
    w.survey();
    frmBus& bus = w.bus();
    bus.askAddress = [](int from) -> std::optional<int> { return from == 30 ? 40 : 0; };
    bus.table()->selectRow(w.rowOf("30"));
    w.click(bus.readdressButton());
    ASSERT_TRUE(w.sched.advanceUntil([&] { return !w.window->survey().running(); }, 10000));
    EXPECT_EQ(w.column(0), (QStringList{"1", "7", "40"}));
    EXPECT_EQ(w.more[2]->Address(), 40);
    EXPECT_TRUE(w.dialogs.shown.empty()) << w.dialogs.texts().join('|').toStdString();

    // In use: refused with a message, nothing moved.
    bus.askAddress = [](int) -> std::optional<int> { return 7; };
    bus.table()->selectRow(w.rowOf("1"));
    w.click(bus.readdressButton());
    w.sched.advanceUntil([&] { return !w.window->survey().running(); }, 10000);
    EXPECT_EQ(w.module3.Address(), 1);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_TRUE(w.dialogs.shown[0].text.contains(QStringLiteral("地址 7 已被占用")));

    w.files.answer = w.dir.filePath(QStringLiteral("bus.csv"));
    w.click(bus.saveCsvButton());
    // It says where it went, as every save of the window does.
    ASSERT_EQ(w.dialogs.shown.size(), 2u);
    EXPECT_EQ(w.dialogs.shown[1].text,
              "总线表 CSV 已保存\r\n" + QDir::toNativeSeparators(w.files.answer));
    QFile f(w.files.answer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("40,9600 8N1,"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",shared address,")));
}

// Every text the window shows: title, labels, buttons, tool tips, the table's header and cells.
QStringList TextsOf(frmBus& bus) {
    QStringList texts{bus.windowTitle()};
    // The search goes through nested children too. Labels and buttons, check boxes among them,
    // give their text; another kind of widget gives just its tool tip, so one that shows text of
    // its own needs a branch here.
    for (const QWidget* w : bus.findChildren<QWidget*>()) {
        if (!w->toolTip().isEmpty())
            texts << w->toolTip();
        if (auto* l = qobject_cast<const QLabel*>(w))
            texts << l->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            texts << b->text();
    }
    // Header and cells are items, not widgets, so the search above does not reach them. Each cell
    // must have an item.
    QTableWidget* t = bus.table();
    for (int c = 0; c < t->columnCount(); ++c)
        texts << t->horizontalHeaderItem(c)->text();
    for (int r = 0; r < t->rowCount(); ++r) {
        for (int c = 0; c < t->columnCount(); ++c)
            texts << t->item(r, c)->text() << t->item(r, c)->toolTip();
    }
    return texts;
}

TEST(BusWindow, InEnglishLeavesNoChinese) {
    std::unique_ptr<QTranslator> english = MakeTranslator(kLanguageEnglish);
    ASSERT_NE(english, nullptr);
    QCoreApplication::installTranslator(english.get());
    static const QRegularExpression cjk(QStringLiteral(
        "[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
    QStringList seen;
    {
        BusWindowWorld w;
        frmBus& bus = w.window->ShowBus();
        seen << TextsOf(bus);  // the estimate of every setting
        w.window->setExtendedView(true);
        std::unique_ptr<QMenu> menu(w.window->monitorMenu().Build());
        for (const QAction* a : menu->actions())
            seen << a->text();
        bus.onlyWindowSettings()->setChecked(true);
        w.click(bus.startButton());
        w.sched.advance(200);
        seen << TextsOf(bus);  // the first steps' phase
        w.sched.advanceUntil([&] { return !w.window->survey().running(); }, 600000);
        seen << TextsOf(bus);  // the table, shared address and modules
        EXPECT_EQ(bus.table()->rowCount(), 3);
        // Each message: a shared address picked, an address in use, a failed save.
        bus.askAddress = [](int) -> std::optional<int> { return 7; };
        bus.table()->selectRow(w.rowOf("1"));
        w.click(bus.readdressButton());
        EXPECT_FALSE(w.window->survey().Pick(w.rowOf("7")));
        w.files.answer = w.dir.filePath(QStringLiteral("missing/bus.csv"));
        w.click(bus.saveCsvButton());
        seen << w.files.titles << w.files.filters;
        for (const auto& shown : w.dialogs.shown)
            seen << shown.text;
        EXPECT_EQ(w.dialogs.shown.size(), 3u);
        w.click(bus.startButton());
        w.sched.advance(500);
        w.click(bus.stopButton());
        w.sched.advanceUntil([&] { return !w.window->survey().running(); }, 10000);
        seen << TextsOf(bus);  // stopped
    }
    QCoreApplication::removeTranslator(english.get());
    for (const QString& t : seen)
        EXPECT_FALSE(t.contains(cjk)) << t.toStdString();
    // The title names the line beside the window's name.
    EXPECT_TRUE(seen.contains(QStringLiteral("Bus — port closed, station 0")))
        << seen.join('|').toStdString();
}

// The window on the real QSerialPort back-end against tqm8lk-sim with five modules on its one
// pseudo-terminal (listed as COM3): the survey finds each with the right verdict. Replies come
// in real time: the waits are bounded, not timed.
TEST(BusWindowOnPty, FindsEveryModuleOfTheSimulatorWithTheRightVerdicts) {
    SimProcess sim;
    QString error;
    ASSERT_TRUE(
        sim.start(SimProcess::builtBinary(),
                  {"--module", "address=3,seed=31", "--module", "address=7,seed=71", "--module",
                   "address=7,seed=72,turnaround=6", "--module", "address=30,seed=301"},
                  &error))
        << error.toStdString();
    const QString device = sim.link();
    QtLinePlatform line(QtLinePlatform::Only(3, device));
    auto window = std::make_unique<frmMain>(line.platform, AppIdentity::Configured());
    window->Load();
    window->show();
    auto* ports = qobject_cast<QComboBox*>(window->control(QStringLiteral("ComboPort")));
    auto* rates = qobject_cast<QComboBox*>(window->control(QStringLiteral("Combt")));
    MainWindowWorld::pick(ports, ports->findText(QStringLiteral("COM3")));
    MainWindowWorld::pick(rates, rates->findText(QStringLiteral("9600")));
    ASSERT_EQ(ports->currentText(), QStringLiteral("COM3"));

    frmBus& bus = window->ShowBus();
    bus.onlyWindowSettings()->setChecked(true);
    bus.turnaround()->setValue(25);  // a pseudo-terminal and a busy machine, not a module
    QTest::mouseClick(bus.startButton(), Qt::LeftButton);
    ASSERT_TRUE(window->survey().running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->survey().running(); }, 300000))
        << bus.phase()->text().toStdString();
    EXPECT_TRUE(line.dialogs.shown.empty()) << line.dialogs.texts().join('|').toStdString();
    QStringList rows;
    for (int r = 0; r < bus.table()->rowCount(); ++r)
        rows << bus.table()->item(r, 0)->text() + QLatin1Char(' ') +
                    bus.table()->item(r, 5)->text();
    // The simulator's own module at 1, and the four given.
    EXPECT_EQ(rows, (QStringList{"1 模块", "3 模块", "7 一个地址上有多个模块", "30 模块"}))
        << rows.join('|').toStdString() << sim.output().toStdString();
    window.reset();
    sim.stop();
}

}  // namespace
}  // namespace tqm::testing
