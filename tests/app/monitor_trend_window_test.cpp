// The monitor box's block limit beside the logic's, its context menu, and the trend window
// over the real main window, offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QWheelEvent>

#include "app/widgets/trend_curve_item.h"
#include "app/windows/frm_trend.h"
#include "app/windows/monitor_menu.h"
#include "main_window_world.h"
#include "module/auto_sent.h"
#include "rtu/frame_helpers.h"
#include "sim/model/module_model.h"
#include "window/file_dialogs.h"
#include "window/monitor_log.h"
#include "window/request_cycle.h"
#include "window/trend_feed.h"

namespace tqm::testing {
namespace {

constexpr int kLimit = MonitorLog::kMonitorLines;

QString AsDocumentText(QString t) {
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

QAction* ActionNamed(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The box and the logic keep the same last lines around the limit; the document never holds
// more blocks than the limit allows.
TEST(MonitorBox, ShowsTheSameLastLinesAsTheLogicAroundTheLimit) {
    for (int appended : {kLimit - 2, kLimit - 1, kLimit, kLimit + 1, kLimit + 3}) {
        SCOPED_TRACE(appended);
        MainWindowWorld w;
        w.show();
        for (int i = 0; i < appended; ++i)
            w.logic().AppendMonitor(QStringLiteral("接收: 01 03 02 00 %1").arg(i));
        const QString core = w.form().text(QStringLiteral("txtMonitor"));
        EXPECT_EQ(w.monitor()->toPlainText(), AsDocumentText(core));
        // Lines plus the empty block after the last line break.
        EXPECT_EQ(w.monitor()->blockCount(), std::min(appended + 1, kLimit) + 1);
        EXPECT_EQ(w.monitor()->document()->maximumBlockCount(), kLimit + 1);
    }
}

TEST(MonitorBox, ClrAfterTheLimitStillShowsOneSpace) {
    MainWindowWorld w;
    w.show();
    for (int i = 0; i < kLimit + 5; ++i)
        w.logic().AppendMonitor(QStringLiteral("x"));
    w.logic().Click(QStringLiteral("Command23"));
    w.logic().AppendMonitor(QStringLiteral("y"));
    EXPECT_EQ(w.monitor()->toPlainText(), QStringLiteral(" y\n"));
}

// The text of the first line the box shows.
QString TopLine(QPlainTextEdit* box) {
    return box->cursorForPosition(QPoint(2, 2)).block().text();
}

// The technician selects (with the mouse and Shift+End) the line shown `linesDown` lines below
// the top of the box.
QString SelectShownLine(QPlainTextEdit* box, int linesDown) {
    const QRect top = box->cursorRect(box->cursorForPosition(QPoint(2, 2)));
    box->setFocus();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                      QPoint(1, top.center().y() + top.height() * linesDown));
    QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
    return box->textCursor().selectedText();
}

// Lines that come while the technician reads back or selects move neither the view nor the
// selection, so 复制 copies what was selected; a view at the end follows the new lines, and
// keeps a selection made there.
TEST(MonitorBox, FollowsTheEndOnlyWhileItShowsItAndKeepsASelection) {
    MainWindowWorld w;
    w.show();
    QPlainTextEdit* box = w.monitor();
    QScrollBar* bar = box->verticalScrollBar();
    int next = 0;
    auto append = [&](int lines) {
        for (int i = 0; i < lines; ++i, ++next)
            w.logic().AppendMonitor(QStringLiteral("接收: 01 03 02 00 %1").arg(next));
    };
    append(300);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Read back, select a line: new lines leave both where they are.
    bar->setValue(bar->maximum() / 2);
    const int readAt = bar->value();
    const QString top = TopLine(box);
    const QString selected = SelectShownLine(box, 1);
    ASSERT_TRUE(selected.startsWith("接收: 01 03 02 00 ")) << selected.toStdString();
    append(50);
    EXPECT_EQ(bar->value(), readAt);
    EXPECT_EQ(TopLine(box), top);
    EXPECT_EQ(box->textCursor().selectedText(), selected);
    std::unique_ptr<QMenu> menu(w.window->monitorMenu().Build());
    QAction* copy = ActionNamed(menu.get(), "复制");
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);

    // Without a selection, still read back: the view stays too.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(1, 2));
    ASSERT_FALSE(box->textCursor().hasSelection());
    append(50);
    EXPECT_EQ(bar->value(), readAt);

    // Back at the end: the view follows, and a line selected there stays selected.
    bar->setValue(bar->maximum());
    const QString atEnd = SelectShownLine(box, 2);
    ASSERT_FALSE(atEnd.isEmpty());
    append(50);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The last line is in view.
    const QTextBlock bottom =
        box->cursorForPosition(QPoint(2, box->viewport()->height() - 2)).block();
    EXPECT_GE(bottom.blockNumber(), box->blockCount() - 2);
    EXPECT_EQ(box->textCursor().selectedText(), atEnd);
    EXPECT_TRUE(
        box->toPlainText().endsWith(QStringLiteral("接收: 01 03 02 00 %1\n").arg(next - 1)));
}

// Past the box's limit the oldest lines leave it as new ones come: a view read back keeps
// showing the same lines while they last.
TEST(MonitorBox, AViewReadBackKeepsItsLinesWhileTheOldestLeave) {
    MainWindowWorld w;
    w.show();
    QPlainTextEdit* box = w.monitor();
    QScrollBar* bar = box->verticalScrollBar();
    for (int i = 0; i < kLimit + 10; ++i)
        w.logic().AppendMonitor(QStringLiteral("line %1").arg(i));
    bar->setValue(bar->maximum() / 2);
    const QString top = TopLine(box);
    for (int i = 0; i < 100; ++i)
        w.logic().AppendMonitor(QStringLiteral("more %1").arg(i));
    EXPECT_EQ(TopLine(box), top);
    EXPECT_LT(bar->value(), bar->maximum());
}

TEST(MonitorMenuTest, OffersTheMonitorsActionsAndKeepsTheChecks) {
    MainWindowWorld w;
    w.show();
    QTemporaryDir dir;
    w.logic().monitor().setLogFolder(dir.path());
    std::unique_ptr<QMenu> menu(w.window->monitorMenu().Build());
    const QString where = dir.path() + "/tqm8lk-" +
                          QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".log";
    EXPECT_EQ(ActionTexts(menu.get()),
              (QStringList{"复制", "全选", "清除", "-", "保存日志…", "时间戳", "记录到文件",
                           QDir::toNativeSeparators(where), "-", "温度曲线"}));
    EXPECT_FALSE(ActionNamed(menu.get(), "时间戳")->isChecked());

    ActionNamed(menu.get(), "时间戳")->setChecked(true);
    ActionNamed(menu.get(), "记录到文件")->setChecked(true);
    EXPECT_EQ(w.settings.values.value("Monitor/TimeStamps"), "1");
    EXPECT_EQ(w.settings.values.value("Monitor/LogToFile"), "1");
    w.logic().AppendMonitor(QStringLiteral("abc"));
    QFile log(where);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d abc\\r\\n$")));

    // A new menu shows the choices as they are.
    std::unique_ptr<QMenu> again(w.window->monitorMenu().Build());
    EXPECT_TRUE(ActionNamed(again.get(), "时间戳")->isChecked());
    EXPECT_TRUE(ActionNamed(again.get(), "记录到文件")->isChecked());

    ActionNamed(again.get(), "全选")->trigger();
    EXPECT_TRUE(w.monitor()->textCursor().hasSelection());
    ActionNamed(again.get(), "清除")->trigger();
    EXPECT_EQ(w.monitor()->toPlainText(), QStringLiteral(" "));
    ActionNamed(again.get(), "记录到文件")->setChecked(false);
    EXPECT_EQ(w.settings.values.value("Monitor/LogToFile"), "0");
}

TEST(MonitorMenuTest, SaveLogWritesEverythingToThePathTheUserPicks) {
    MainWindowWorld w;
    w.show();
    AnsweringFileDialogs files;
    w.window->setFileDialogs(files);
    QTemporaryDir dir;
    files.answer = dir.path() + "/saved.log";
    for (int i = 0; i < kLimit + 10; ++i)
        w.logic().AppendMonitor(QStringLiteral("line %1").arg(i));
    std::unique_ptr<QMenu> menu(w.window->monitorMenu().Build());
    ActionNamed(menu.get(), "保存日志…")->trigger();
    EXPECT_EQ(files.titles, QStringList{"保存日志"});
    QFile saved(files.answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray all = saved.readAll();
    EXPECT_TRUE(all.startsWith("本软件不支持43000波特率\r\nline 0\r\nline 1\r\n"));
    EXPECT_TRUE(all.endsWith(QString("line %1\r\n").arg(kLimit + 9).toUtf8()));
    EXPECT_EQ(all.count("\r\n"), kLimit + 11);
}

TEST(MonitorMenuTest, F11AndTheMenuOpenTheTrendWindow) {
    MainWindowWorld w;
    w.show();
    EXPECT_EQ(w.window->trendWindow(), nullptr);
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    QTest::keyClick(w.window, Qt::Key_F11);
    ASSERT_NE(w.window->trendWindow(), nullptr);
    EXPECT_TRUE(w.window->trendWindow()->isVisible());
    w.window->trendWindow()->hide();
    std::unique_ptr<QMenu> menu(w.window->monitorMenu().Build());
    ActionNamed(menu.get(), "温度曲线")->trigger();
    EXPECT_TRUE(w.window->trendWindow()->isVisible());
}

// ---- the trend window ----------------------------------------------------------------------

struct TrendWindowWorld : MainWindowWorld {
    static constexpr qint64 kT0 = 1'800'000'000'000LL;
    AnsweringFileDialogs files;
    frmTrend* trend = nullptr;

    // `pollSeconds`: the timed-read interval the settings file holds, if any.
    explicit TrendWindowWorld(const QString& pollSeconds = QString()) {
        if (!pollSeconds.isNull())
            settings.values["Trend/PollSeconds"] = pollSeconds;
        show();
        window->setFileDialogs(files);
        window->trendFeed().setWallClock([this] { return kT0 + qint64(sched.now()); });
        trend = &window->ShowTrend();
    }
    // A temperature taken at virtual instant now (as from a frame the module sent by itself).
    void reply(std::uint8_t hi, std::uint8_t lo) {
        logic().requests().exchange().AutoSent.raise(
            AutoSentFrame{1, std::uint16_t(hi << 8 | lo), 7});
    }
    // Every polyline the plot shows, in (tick, °C).
    std::vector<std::vector<QPointF>> drawnLines() const { return trend->curve().runs(); }
    // The temperature reads COM3 has been sent.
    std::size_t temperatureReads() const {
        std::size_t n = 0;
        for (const Bytes& b : ports.written(3))
            n += b == Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
        return n;
    }
    template <typename W>
    W* control(const char* name) const {
        return trend->findChild<W*>(QString::fromLatin1(name));
    }
    // The chart laid out as it is shown; where a point of the chart is in the view's viewport.
    QRectF plotArea() const {
        QCoreApplication::processEvents();
        return trend->chartView()->chart()->plotArea();
    }
    QPoint onView(const QPointF& chartPos) const {
        QChartView* view = trend->chartView();
        return view->mapFromScene(view->chart()->mapToScene(chartPos));
    }
    // The chart point an event at `chartPos` carries: the viewport's whole pixel.
    QPointF snapped(const QPointF& chartPos) const {
        QChartView* view = trend->chartView();
        return view->chart()->mapFromScene(view->mapToScene(onView(chartPos)));
    }
    void mouse(QEvent::Type type, const QPointF& chartPos, Qt::MouseButton button,
               Qt::MouseButtons held) const {
        QWidget* viewport = trend->chartView()->viewport();
        const QPointF at = onView(chartPos);
        QMouseEvent e(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    }
    void wheel(const QPointF& chartPos, int angle) const {
        QWidget* viewport = trend->chartView()->viewport();
        const QPointF at = onView(chartPos);
        QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &e);
    }
};

TEST(TrendWindow, ShowsLastValueStatsOfTheSpanAndGapsForErrors) {
    TrendWindowWorld w;
    w.reply(0x00, 0xFA);  // 25.0
    w.sched.advance(1000);
    w.reply(0x01, 0x0A);  // 26.6
    w.sched.advance(1000);
    w.reply(0xF8, 0x00);  // sensor error
    w.sched.advance(1000);
    w.reply(0x00, 0xC8);  // 20.0
    w.trend->Redraw();
    EXPECT_EQ(w.trend->statsText(),
              "最新: 20.0 °C    最小: 20.0 °C    最大: 26.6 °C    平均: 23.87 °C    错误: 1 次");
    EXPECT_EQ(w.drawnLines().size(), 2u);  // the error splits the line

    w.sched.advance(2 * 60 * 1000);  // two minutes later, nothing new
    w.trend->setSpanIndex(0);        // 1 分钟: nothing in view
    EXPECT_EQ(w.trend->statsText(), "最新: 20.0 °C");
    EXPECT_TRUE(w.drawnLines().empty());
    EXPECT_EQ(w.trend->shownTo() - w.trend->shownFrom(), 60 * 1000);
    w.trend->setSpanIndex(3);  // 全部
    EXPECT_EQ(w.trend->shownFrom(), w.window->trendFeed().model().at(0).tick);
    EXPECT_EQ(w.drawnLines().size(), 2u);
}

// Few values far apart on the plot are markers, each of them: the lone 20.0 after the error
// included, which a line alone would leave a dot the width of the line.
TEST(TrendWindow, SparseValuesAndLoneValuesAreMarked) {
    TrendWindowWorld w;
    w.reply(0x00, 0xFA);  // 25.0
    w.sched.advance(20 * 1000);
    w.reply(0x01, 0x0A);  // 26.6
    w.sched.advance(20 * 1000);
    w.reply(0xF8, 0x00);  // sensor error
    w.sched.advance(20 * 1000);
    w.reply(0x00, 0xC8);       // 20.0, alone
    w.trend->setSpanIndex(0);  // 1 分钟
    w.trend->Redraw();
    const std::vector<QPointF> marked = w.trend->curve().markers();
    ASSERT_EQ(marked.size(), 3u);

    // Dense: one value a second on a minute's plot draws the line without markers.
    TrendWindowWorld dense;
    for (int i = 0; i < 60; ++i) {
        dense.reply(0x00, 0xFA);
        dense.sched.advance(1000);
    }
    dense.trend->setSpanIndex(0);
    dense.trend->Redraw();
    EXPECT_TRUE(dense.trend->curve().markers().empty());
}

// A sensor failing every third reading for a quarter of an hour: 300 runs of two values, each
// drawn on its own, none joined to the next across the error between them.
TEST(TrendWindow, ErrorsStayGapsHoweverManyThereAre) {
    TrendWindowWorld w;
    w.trend->setPaused(true);  // one picture at the end, not one a second
    constexpr int kRuns = 300;
    for (int i = 0; i < kRuns; ++i) {
        w.reply(0x00, 0xC8);  // 20.0
        w.sched.advance(1000);
        w.reply(0x00, 0xD2);  // 21.0
        w.sched.advance(1000);
        if (i + 1 < kRuns) {
            w.reply(0xF8, 0x00);  // sensor error
            w.sched.advance(1000);
        }
    }
    w.trend->setSpanIndex(3);  // 全部
    w.trend->setPaused(false);
    const std::vector<std::vector<QPointF>> lines = w.drawnLines();
    ASSERT_EQ(lines.size(), std::size_t(kRuns));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 2u) << i;
        EXPECT_EQ(lines[i][0].y(), 20.0) << i;
        EXPECT_EQ(lines[i][1].y(), 21.0) << i;
        EXPECT_EQ(lines[i][1].x() - lines[i][0].x(), 1000) << i;
    }
}

TEST(TrendWindow, PauseHoldsThePictureWhileSamplesGoOnBeingKept) {
    TrendWindowWorld w;
    w.reply(0x00, 0xFA);
    w.sched.advance(1000);
    w.trend->Redraw();
    w.trend->setPaused(true);
    const int frames = w.trend->frames();
    w.reply(0x00, 0xFB);
    w.window->trendFeed().Redraw.raise();  // what the feed's throttle raises
    EXPECT_EQ(w.trend->frames(), frames);
    EXPECT_EQ(w.window->trendFeed().model().size(), 2u);
    w.trend->setPaused(false);
    EXPECT_EQ(w.trend->frames(), frames + 1);
    EXPECT_TRUE(w.trend->statsText().startsWith("最新: 25.1 °C"));
}

TEST(TrendWindow, SavesTheShownSpanAsCsvAndThePictureAsPng) {
    TrendWindowWorld w;
    for (int i = 0; i < 30; ++i) {
        w.reply(0x00, std::uint8_t(200 + i));
        w.sched.advance(1000);
    }
    w.trend->setSpanIndex(0);
    QTemporaryDir dir;
    w.files.answer = dir.path() + "/t.csv";
    ASSERT_TRUE(w.trend->SaveCsv(w.files.answer, nullptr));
    QFile csv(w.files.answer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const auto back = TemperatureTrend::ReadCsv(csv);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 30u);
    EXPECT_DOUBLE_EQ(back->back().celsius, 22.9);

    ASSERT_TRUE(w.trend->SavePng(dir.path() + "/t.png"));
    QImage png(dir.path() + "/t.png");
    EXPECT_FALSE(png.isNull());
    // The chart under a title band that names the date and span shown.
    const QSize chart = w.trend->chartView()->size() * w.trend->devicePixelRatioF();
    EXPECT_EQ(png.width(), chart.width());
    EXPECT_GT(png.height(), chart.height());
    const QString title = w.trend->pngTitle();
    EXPECT_TRUE(title.startsWith(QStringLiteral("温度曲线 20"))) << title.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral(" – "))) << title.toStdString();
    bool inked = false;  // the title is drawn in the band
    for (int y = 0; y < png.height() - chart.height() && !inked; ++y)
        for (int x = 0; x < png.width() && !inked; ++x)
            inked = png.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked);

    // Through the buttons and the dialog: each save says where it went, and a folder that does
    // not exist is reported.
    for (const char* button : {"保存为CSV", "保存为PNG"}) {
        const bool csv = QString::fromUtf8(button).endsWith("CSV");
        w.files.answer = dir.filePath(csv ? "b.csv" : "b.png");
        for (QPushButton* b : w.trend->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(button))
                QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_FALSE(w.dialogs.shown.empty()) << button;
        EXPECT_EQ(w.dialogs.shown.back().text,
                  QString::fromUtf8(csv ? "温度曲线 CSV 已保存\r\n" : "温度曲线 PNG 已保存\r\n") +
                      QDir::toNativeSeparators(w.files.answer));
        EXPECT_TRUE(QFile::exists(w.files.answer)) << button;
    }
    w.files.answer = dir.path() + "/none/t.csv";
    for (QPushButton* b : w.trend->findChildren<QPushButton*>())
        if (b->text() == "保存为CSV")
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(w.files.titles.contains("保存为CSV"));
    ASSERT_FALSE(w.dialogs.shown.empty());
    EXPECT_TRUE(w.dialogs.shown.back().text.startsWith("温度曲线 CSV 保存失败!\r\n"));
}

TEST(TrendWindow, PollingCheckFollowsTheFeedAndNeedsAnOpenPort) {
    TrendWindowWorld w;
    auto* poll = w.trend->findChild<QCheckBox*>("poll");
    ASSERT_NE(poll, nullptr);
    poll->setChecked(true);  // port closed
    EXPECT_FALSE(poll->isChecked());
    EXPECT_EQ(w.dialogs.texts().back(), "串口未打开!");
    w.openCom3();
    ASSERT_TRUE(w.logic().oComm()->PortOpen());
    poll->setChecked(true);
    EXPECT_TRUE(w.window->trendFeed().polling());
    w.click(w.button("cmdClosePort"));
    EXPECT_FALSE(w.window->trendFeed().polling());
    EXPECT_FALSE(poll->isChecked());
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// The interval of 定时读取 is kept in the settings file: what it holds is shown (a whole number
// of seconds within 1 … 3600, else 2), and a new interval is written back.
TEST(TrendWindow, TheTimedReadIntervalIsKeptInTheSettings) {
    const std::pair<const char*, int> rows[] = {{nullptr, 2}, {"7", 7},   {"3600", 3600}, {"0", 2},
                                                {"3601", 2},  {"5.5", 2}, {"abc", 2}};
    for (const auto& [kept, shown] : rows) {
        SCOPED_TRACE(kept ? kept : "(none)");
        TrendWindowWorld w(kept ? QString::fromLatin1(kept) : QString());
        auto* seconds = w.control<QSpinBox>("pollSeconds");
        ASSERT_NE(seconds, nullptr);
        EXPECT_EQ(seconds->value(), shown);
        EXPECT_EQ(w.window->trendFeed().pollSeconds(), shown);
        seconds->setValue(11);
        EXPECT_EQ(w.settings.values.value("Trend/PollSeconds"), "11");
    }
}

// Ticking 定时读取 reads at once, then every interval; closing the trend window stops it.
TEST(TrendWindow, TheFirstTimedReadGoesOutAtOnceAndClosingTheWindowStopsThem) {
    TrendWindowWorld w(QStringLiteral("5"));
    w.openCom3();
    ASSERT_TRUE(w.logic().oComm()->PortOpen());
    w.form().UserTyped("Slaveaddr", "1");
    auto* poll = w.control<QCheckBox>("poll");
    ASSERT_NE(poll, nullptr);
    poll->setChecked(true);
    w.sched.advance(100);
    EXPECT_EQ(w.temperatureReads(), 1u);
    EXPECT_EQ(w.window->trendFeed().model().size(), 1u);
    w.sched.advance(10 * 1000);
    EXPECT_EQ(w.temperatureReads(), 3u);  // at 0, 5 and 10 s

    w.trend->close();
    EXPECT_FALSE(w.window->trendFeed().polling());
    w.sched.advance(60 * 1000);
    EXPECT_EQ(w.temperatureReads(), 3u);
    // Shown again, the window says so.
    w.window->ShowTrend();
    EXPECT_FALSE(poll->isChecked());
}

// 清除曲线 drops the samples gathered so far; those that come later are drawn as before.
TEST(TrendWindow, ClearingTheCurveDropsTheSamplesSoFar) {
    TrendWindowWorld w;
    for (int i = 0; i < 5; ++i) {
        w.reply(0x00, 0xFA);
        w.sched.advance(1000);
    }
    auto* clear = w.control<QPushButton>("clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "清除曲线");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(w.window->trendFeed().model().empty());
    EXPECT_EQ(w.trend->statsText(), "最新: —");
    EXPECT_TRUE(w.drawnLines().empty());
    w.reply(0x00, 0xFB);
    w.trend->Redraw();
    EXPECT_TRUE(w.trend->statsText().startsWith("最新: 25.1 °C"));
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// Ten minutes of a rising temperature, a sample every 5 s; the span of 10 分钟 shown.
struct TenMinutesWorld : TrendWindowWorld {
    TenMinutesWorld() {
        for (int i = 0; i < 120; ++i) {
            reply(0x00, std::uint8_t(i));
            sched.advance(5000);
        }
        trend->Redraw();
    }
};

// The wheel zooms the time axis about the pointer, a drag pans it, and meanwhile new samples
// do not move the view; a double click follows the chosen span again.
TEST(TrendWindow, WheelZoomsDragPansAndADoubleClickFollowsTheSpanAgain) {
    TenMinutesWorld w;
    const QRectF plot = w.plotArea();
    ASSERT_GT(plot.width(), 100);
    const QPointF centre = w.snapped(plot.center());
    const qint64 under = w.trend->curve().tickAt(centre.x());
    const qint64 span = w.trend->shownTo() - w.trend->shownFrom();
    EXPECT_EQ(span, 10 * 60 * 1000);

    w.wheel(centre, 120);  // one notch away from the user: closer
    EXPECT_TRUE(w.trend->held());
    EXPECT_EQ(w.trend->shownTo() - w.trend->shownFrom(), span * 8 / 10);
    EXPECT_NEAR(double(w.trend->curve().tickAt(centre.x())), double(under), 1.0);
    w.wheel(centre, -240);  // two notches back
    EXPECT_EQ(w.trend->shownTo() - w.trend->shownFrom(), qint64(std::llround(span * 0.8 / 0.64)));

    const qint64 from = w.trend->shownFrom();
    const qint64 width = w.trend->shownTo() - from;
    w.reply(0x00, 0x10);
    w.sched.advance(1000);
    w.window->trendFeed().Redraw.raise();
    EXPECT_EQ(w.trend->shownFrom(), from) << "a held view stays where it is";

    // Dragging a quarter of the plot to the right shows what was a quarter of the span earlier.
    const QPointF right = w.snapped(centre + QPointF(plot.width() / 4, 0));
    const double earlier = (right.x() - centre.x()) / plot.width() * double(width);
    w.mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    w.mouse(QEvent::MouseMove, right, Qt::NoButton, Qt::LeftButton);
    w.mouse(QEvent::MouseButtonRelease, right, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(double(w.trend->shownFrom()), double(from) - earlier, 1.0);
    EXPECT_NEAR(earlier, double(width) / 4, double(width) / plot.width());
    EXPECT_EQ(w.trend->shownTo() - w.trend->shownFrom(), width);
    // A move without the button held pans nothing.
    w.mouse(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
    EXPECT_NEAR(double(w.trend->shownFrom()), double(from) - earlier, 1.0);

    w.mouse(QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(w.trend->held());
    EXPECT_EQ(w.trend->shownTo() - w.trend->shownFrom(), span);
    EXPECT_EQ(w.trend->shownTo(), w.window->trendFeed().nowTick());

    // Picking a span also ends a zoom, the one shown already included.
    w.wheel(centre, 120);
    ASSERT_TRUE(w.trend->held());
    auto* spans = w.control<QComboBox>("span");
    ASSERT_NE(spans, nullptr);
    spans->activated(spans->currentIndex());
    EXPECT_FALSE(w.trend->held());
}

// The value under the pointer: the nearest sample's time stamp and value, or 错误.
TEST(TrendWindow, ReadsOutTheSampleUnderThePointer) {
    TrendWindowWorld w;
    w.reply(0x00, 0xFA);  // 25.0 at 0 s
    w.sched.advance(10 * 1000);
    w.reply(0xF8, 0x00);  // error at 10 s
    w.sched.advance(10 * 1000);
    w.reply(0xFF, 0x97);  // -10.5 at 20 s
    w.sched.advance(1000);
    w.trend->setSpanIndex(3);
    w.plotArea();
    w.trend->Redraw();
    const TemperatureTrend& t = w.window->trendFeed().model();
    ASSERT_EQ(t.size(), 3u);
    const auto stamp = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy-MM-dd HH:mm:ss.zzz");
    };
    const std::pair<qint64, QString> rows[] = {
        {t.at(0).tick + 2000, "光标: " + stamp(TrendWindowWorld::kT0) + "    25.0 °C"},
        {t.at(1).tick - 3000, "光标: " + stamp(TrendWindowWorld::kT0 + 10000) + "    错误"},
        {t.at(2).tick, "光标: " + stamp(TrendWindowWorld::kT0 + 20000) + "    -10.5 °C"},
    };
    for (const auto& [tick, text] : rows) {
        const QPointF at = w.trend->curve().toChart(QPointF(double(tick), 0));
        w.mouse(QEvent::MouseMove, QPointF(at.x(), w.plotArea().center().y()), Qt::NoButton,
                Qt::NoButton);
        EXPECT_EQ(w.trend->readoutText(), text);
    }
    // Off the plot, nothing is read out.
    w.mouse(QEvent::MouseMove, w.plotArea().topLeft() - QPointF(20, 20), Qt::NoButton,
            Qt::NoButton);
    EXPECT_EQ(w.trend->readoutText(), "");
}

// 打开CSV… shows a saved file in place of the live samples, 实时曲线 returns to them; a file
// that is not the trend's is refused with its line.
TEST(TrendWindow, OpensASavedCsvAndReturnsToTheLiveCurve) {
    TrendWindowWorld w;
    for (int i = 0; i < 30; ++i) {
        w.reply(i == 10 ? 0xF8 : 0x00, i == 10 ? 0x00 : std::uint8_t(200 + i));
        w.sched.advance(1000);
    }
    w.trend->setSpanIndex(3);
    const std::vector<std::vector<QPointF>> live = w.drawnLines();
    const QString liveStats = w.trend->statsText();
    QTemporaryDir dir;
    const QString path = dir.path() + "/t.csv";
    ASSERT_TRUE(w.trend->SaveCsv(path, nullptr));
    w.trend->setSpanIndex(0);
    QTest::mouseClick(w.control<QPushButton>("clear"), Qt::LeftButton);
    ASSERT_TRUE(w.window->trendFeed().model().empty());

    auto* live_ = w.control<QPushButton>("live");
    auto* open = w.control<QPushButton>("openCsv");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "打开CSV…");
    EXPECT_FALSE(live_->isVisible());
    w.files.openAnswer = path;
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(w.files.titles.back(), "打开CSV");
    ASSERT_TRUE(w.trend->showingFile());
    EXPECT_EQ(w.trend->windowTitle(), "温度曲线 - t.csv");
    EXPECT_TRUE(live_->isVisible());
    EXPECT_FALSE(w.control<QPushButton>("clear")->isEnabled());
    EXPECT_EQ(w.trend->statsText(), liveStats);
    const std::vector<std::vector<QPointF>> shown = w.drawnLines();
    ASSERT_EQ(shown.size(), live.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i].size(), live[i].size());
        for (std::size_t j = 0; j < shown[i].size(); ++j) {
            // Same values a second apart, placed on the file's own time.
            EXPECT_EQ(shown[i][j].y(), live[i][j].y());
            EXPECT_EQ(shown[i][j].x() - shown[0][0].x(), live[i][j].x() - live[0][0].x());
        }
    }
    // Live samples keep coming meanwhile, without moving the file's picture.
    w.reply(0x00, 0x01);
    w.window->trendFeed().Redraw.raise();
    EXPECT_EQ(w.trend->statsText(), liveStats);

    QTest::mouseClick(live_, Qt::LeftButton);
    EXPECT_FALSE(w.trend->showingFile());
    EXPECT_EQ(w.trend->windowTitle(), "温度曲线");
    EXPECT_TRUE(w.trend->statsText().startsWith("最新: 0.1 °C"));

    QFile other(dir.path() + "/other.csv");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("time,temperature_C\r\n2026-01-01T00:00:00.000,1\r\nyesterday,1\r\n");
    other.close();
    w.files.openAnswer = other.fileName();
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_FALSE(w.trend->showingFile());
    ASSERT_FALSE(w.dialogs.shown.empty());
    EXPECT_EQ(w.dialogs.shown.back().text,
              "打开失败!\r\n" + other.fileName() + "\r\n第 3 行不是温度曲线的数据");
}

// Three stations typed into 站号 beside the main window's module: 1 and 7 answer, 12 stays
// silent. Continuous polling draws a line of its own colour for each station that answers,
// nothing for the silent one, whose time-outs the statistics show; the CSV saved has a column
// per station and opens again as three series.
TEST(TrendWindow, WatchesSeveralStationsWithALineAndAStatisticsRowEach) {
    TrendWindowWorld w;
    ModuleConfig c7;
    c7.address = 7;
    c7.seed = 70;
    ModuleModel module7(c7, 0);
    ModuleConfig c12;
    c12.address = 12;
    ModuleModel module12(c12, 0);
    module12.Faults().silent = true;
    w.ports.join(3, module7);
    w.ports.join(3, module12);
    w.openCom3();
    ASSERT_TRUE(w.logic().oComm()->PortOpen());

    auto* stations = w.control<QLineEdit>("stations");
    ASSERT_NE(stations, nullptr);
    EXPECT_EQ(w.trend->curveCount(), 1u) << "the address box's one line until a list is given";
    EXPECT_TRUE(w.trend->legendText().isEmpty());
    stations->setText("1, 7 ,12");
    QTest::keyClick(stations, Qt::Key_Return);
    EXPECT_EQ(w.window->trendFeed().stations(), (std::vector<std::uint8_t>{1, 7, 12}));
    w.control<QCheckBox>("continuous")->setChecked(true);
    w.control<QCheckBox>("poll")->setChecked(true);
    w.sched.advance(10 * 1000);
    QCoreApplication::processEvents();

    ASSERT_EQ(w.trend->curveCount(), 3u);
    EXPECT_FALSE(w.trend->stationCurve(0).runs().empty());
    EXPECT_FALSE(w.trend->stationCurve(1).runs().empty());
    EXPECT_TRUE(w.trend->stationCurve(2).runs().empty());
    EXPECT_NE(w.trend->stationCurve(0).colour(), w.trend->stationCurve(1).colour());
    EXPECT_NE(w.trend->stationCurve(1).colour(), w.trend->stationCurve(2).colour());
    for (const char* s : {"站 1", "站 7", "站 12"})
        EXPECT_TRUE(w.trend->legendText().contains(QString::fromUtf8(s))) << s;
    EXPECT_TRUE(w.trend->statsText().contains("站 12: —"));

    ASSERT_EQ(w.trend->statisticsRows(), 3);
    const auto cell = [&](int row, int column) { return w.trend->statisticsCell(row, column); };
    EXPECT_EQ(cell(2, 0), "12");
    EXPECT_EQ(cell(2, 2), "0") << "no answers";
    EXPECT_EQ(cell(2, 3), cell(2, 1)) << "every read of 12 timed out";
    EXPECT_GE(cell(2, 3).toInt(), 5);
    // The picture's title names the stations drawn.
    EXPECT_TRUE(w.trend->pngTitle().endsWith(QStringLiteral(", 站 1, 站 7, 站 12")))
        << w.trend->pngTitle().toStdString();
    // No answer, no turnaround: a dash, not 0.0 ms.
    EXPECT_EQ(cell(2, 6), "—");
    EXPECT_EQ(cell(2, 7), "—");
    for (int row : {0, 1}) {
        EXPECT_EQ(cell(row, 2), cell(row, 1));
        EXPECT_EQ(cell(row, 3), "0");
        EXPECT_GE(cell(row, 6).toDouble(), 5.0) << "the module's 5 ms turnaround";
    }
    // Each round asks every station once, the silent one included (its 1 s time-out sets the
    // pace: about nine rounds in 10 s).
    EXPECT_LE(std::abs(cell(0, 1).toInt() - cell(2, 1).toInt()), 1);
    EXPECT_GE(cell(2, 1).toInt(), 8);

    QTemporaryDir dir;
    const QString path = dir.path() + "/several.csv";
    w.trend->setSpanIndex(3);
    ASSERT_TRUE(w.trend->SaveCsv(path, nullptr));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readLine(), "time,elapsed_s,station_1_C,station_7_C,station_12_C\r\n");
    saved.close();
    w.control<QCheckBox>("poll")->setChecked(false);
    QString error;
    ASSERT_TRUE(w.trend->OpenCsv(path, &error)) << error.toStdString();
    ASSERT_EQ(w.trend->curveCount(), 3u);
    EXPECT_FALSE(w.trend->stationCurve(1).runs().empty());
    EXPECT_TRUE(w.trend->stationCurve(2).runs().empty());
    EXPECT_EQ(w.trend->statisticsRows(), 0) << "a file has no statistics";
    w.trend->ShowLive();

    // A list that cannot be read is refused and the one in force shown again.
    stations->setText("1,1");
    QTest::keyClick(stations, Qt::Key_Return);
    EXPECT_EQ(w.dialogs.texts().back(), "请输入有效的站号, 例如 1,7,9 或 1-5");
    EXPECT_EQ(stations->text(), "1,7,12");
    // Emptied, the window follows the address box with its one line again.
    stations->clear();
    QTest::keyClick(stations, Qt::Key_Return);
    EXPECT_TRUE(w.window->trendFeed().stations().empty());
    EXPECT_EQ(w.trend->curveCount(), 1u);
    EXPECT_TRUE(w.trend->legendText().isEmpty());
    EXPECT_EQ(w.trend->statisticsRows(), 0);
}

}  // namespace
}  // namespace tqm::testing
