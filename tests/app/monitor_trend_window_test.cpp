// The monitor box's block limit beside the logic's, its context menu, and the trend window
// over the real main window, offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QTemporaryDir>

#include "app/frm_trend.h"
#include "app/monitor_menu.h"
#include "config/file_dialogs.h"
#include "config/monitor_log.h"
#include "config/request_cycle.h"
#include "config/trend_feed.h"
#include "main_window_world.h"
#include "module/auto_sent.h"
#include "rtu/frame_helpers.h"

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

    TrendWindowWorld() {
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
    std::vector<QLineSeries*> drawnSeries() const {
        std::vector<QLineSeries*> out;
        for (QAbstractSeries* s : trend->chartView()->chart()->series())
            if (auto* line = qobject_cast<QLineSeries*>(s); line && line->count() > 0)
                out.push_back(line);
        return out;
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
    EXPECT_EQ(w.drawnSeries().size(), 2u);  // the error splits the line

    w.sched.advance(2 * 60 * 1000);  // two minutes later, nothing new
    w.trend->setSpanIndex(0);        // 1 分钟: nothing in view
    EXPECT_EQ(w.trend->statsText(), "最新: 20.0 °C");
    EXPECT_TRUE(w.drawnSeries().empty());
    EXPECT_EQ(w.trend->shownTo() - w.trend->shownFrom(), 60 * 1000);
    w.trend->setSpanIndex(3);  // 全部
    EXPECT_EQ(w.trend->shownFrom(), w.window->trendFeed().model().at(0).tick);
    EXPECT_EQ(w.drawnSeries().size(), 2u);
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
    EXPECT_EQ(png.size(), w.trend->chartView()->size() * w.trend->devicePixelRatioF());

    // Through the buttons and the dialog; a folder that does not exist is reported.
    w.files.answer = dir.path() + "/none/t.csv";
    for (QPushButton* b : w.trend->findChildren<QPushButton*>())
        if (b->text() == "保存为CSV")
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(w.files.titles.contains("保存为CSV"));
    ASSERT_FALSE(w.dialogs.shown.empty());
    EXPECT_TRUE(w.dialogs.shown.back().text.startsWith("保存失败!"));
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
