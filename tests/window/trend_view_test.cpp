// The trend window's view without widgets, as the main window's logic builds it beside the
// feed: the span a frame shows, its statistics, legend and table, the readout, a file shown
// instead of the live samples.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "mainwindow/main_window_logic.h"
#include "module/auto_sent.h"
#include "support/fakes.h"
#include "window/group_values.h"
#include "window/request_cycle.h"
#include "window/trend_feed.h"
#include "window/trend_view.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

// Drives the trend view on simulated time and checks what it computes. Each test builds a
// ViewWorld, raises frames on the exchange's AutoSent signal and lets the main window's logic
// carry them into the feed. The view then turns the feed's model, or an opened file, into a
// TrendFrame when Compute is called. The feed, the view and the scheduler share one clock, so the
// order and spacing of the Heard calls decide which samples a span takes in.
constexpr qint64 kMinute = qint64(60) * 1000;
// Milliseconds since the Unix epoch at scheduler time zero. A fixed base keeps the expected wall
// times independent of the machine's clock.
constexpr qint64 kEpoch = 1'800'000'000'000LL;

// The window's logic with no port: samples are handed to the feed as the exchange would.
struct ViewWorld : WindowWorld {
    ViewWorld() {
        // Has to come first: feed() and files() below both go through `main`.
        make();
        // The wall clock moves only with the scheduler, so ticks and wall times keep a constant
        // distance.
        feed().setWallClock([this] { return kEpoch + qint64(sched.now()); });
        main->files().setTarget(&files);
    }
    TrendFeed& feed() { return main->trend(); }
    TrendView& view() { return main->trendView(); }
    // A frame the module sent by itself with `tenths` from `station`, `afterMs` from now.
    void Heard(std::uint8_t station, std::int16_t tenths, std::uint64_t afterMs = 1000) {
        sched.advance(afterMs);
        // The temperature travels as a raw 16-bit register, so -35 goes out as 65501 and has to
        // come back as -3.5 °C.
        window->requests().exchange().AutoSent.raise(
            AutoSentFrame{station, static_cast<std::uint16_t>(tenths), 7});
    }
    AnsweringFileDialogs files;
};

TEST(TrendView, AFrameFollowsItsSpanToNowWithTheStatisticsOfWhatItShows) {
    ViewWorld w;
    w.Heard(1, 150, 30000);  // 15.0 °C, to fall out of a one-minute span
    w.Heard(1, 200, 30000);
    // With the two frames above, the samples lie at 30, 60, 75, 90 and 105 s. Now is 110 s, so a
    // one-minute span starts at 50 s and leaves out only the 15.0.
    for (const std::int16_t t : {std::int16_t(240), kSensorErrorTenths, std::int16_t(220)})
        w.Heard(1, t, 15000);
    w.sched.advance(5000);
    const qint64 now = w.feed().nowTick();

    w.view().setSpanIndex(0);  // 1 分钟
    const TrendFrame& f = w.view().Compute(200);
    EXPECT_EQ(f.span.to, now);
    EXPECT_EQ(f.span.from, now - kMinute);
    // Adding this offset to a tick gives its wall time.
    EXPECT_EQ(f.wallOffset, kEpoch + qint64(w.sched.now()) - now);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0].station, 0);
    // One run holds 20.0 and 24.0, the other 22.0 alone.
    EXPECT_EQ(f.lines[0].runs.size(), 2u) << "the sensor error breaks the line";
    ASSERT_TRUE(f.valueRange);
    // One degree beyond the lowest and highest values shown, 20.0 and 24.0.
    EXPECT_EQ(*f.valueRange, std::make_pair(19.0, 25.0));
    EXPECT_EQ(f.timeFormat, "hh:mm:ss");
    // A single station gets neither a legend nor table rows; its figures stand in the stats line.
    EXPECT_TRUE(f.legend.empty());
    EXPECT_TRUE(f.statistics.empty());
    // The error is counted but kept out of the average: (20.0 + 24.0 + 22.0) / 3 = 22.00.
    EXPECT_EQ(f.stats, QString("最新: 22.0 °C    最小: 20.0 °C    最大: 24.0 °C    平均: 22.00 °C"
                               "    错误: 1 次"));

    // 全部 begins at the first sample, the 15.0 among them.
    w.view().setSpanIndex(TrendView::kAllSpans);
    const TrendFrame& all = w.view().Compute(200);
    EXPECT_EQ(all.span.from, w.feed().model().at(0).tick);
    EXPECT_TRUE(all.stats.contains("最小: 15.0 °C")) << all.stats.toStdString();
}

TEST(TrendView, AHeldSpanStaysWhileSamplesComeUntilItFollowsAgain) {
    ViewWorld w;
    for (int i = 0; i < 10; ++i)
        w.Heard(1, std::int16_t(200 + i));
    w.view().setSpanIndex(0);
    const TrendSpan followed = w.view().Compute(100).span;
    const TrendSpan zoomed = Zoomed(followed, followed.to - 5000, 0.5);
    w.view().Hold(zoomed);
    w.Heard(1, 300, 10000);
    EXPECT_EQ(w.view().Compute(100).span, zoomed);
    EXPECT_TRUE(w.view().held());
    // Picking a span returns to following it, to the newest sample.
    w.view().setSpanIndex(0);
    // Index 0 was already chosen, so setting the same index again must still release the held
    // span.
    EXPECT_FALSE(w.view().held());
    EXPECT_EQ(w.view().Compute(100).span.to, w.feed().nowTick());
    EXPECT_EQ(w.view().ReadoutAt(w.feed().nowTick()),
              QString("光标: %1    30.0 °C")
                  .arg(QDateTime::fromMSecsSinceEpoch(w.feed().model().last()->ms)
                           .toString("yyyy-MM-dd HH:mm:ss.zzz")));
}

TEST(TrendView, SeveralStationsGetALineALegendEntryAndAStatisticsRowEach) {
    ViewWorld w;
    QString shown;
    EXPECT_FALSE(w.view().ApplyStations("1,abc", &shown));
    EXPECT_EQ(w.dialogs.texts(), QStringList{"请输入有效的站号, 例如 1,7,9 或 1-5"});
    EXPECT_EQ(shown, "");
    ASSERT_TRUE(w.view().ApplyStations("7,1", &shown));
    w.Heard(1, 251);
    w.Heard(7, -35);
    // Taken in by mistake, its 99.9 °C would replace 25.1 as the maximum checked below.
    w.Heard(9, 999);  // not watched
    const TrendFrame& f = w.view().Compute(100);
    ASSERT_EQ(f.lines.size(), 2u);
    // Compared with the frame's own lines, because their order need not be that of the typed list.
    EXPECT_EQ(f.legend, (std::vector<std::pair<std::uint8_t, std::size_t>>{
                            {f.lines[0].station, 0}, {f.lines[1].station, 1}}));
    ASSERT_EQ(f.statistics.size(), 2u);
    // The counters stay at zero although station 7 was heard: frames a module sends by itself do
    // not count here.
    EXPECT_EQ(f.statistics[0],
              (QStringList{"7", "0", "0", "0", "0", "0", "—", "—"}));  // in the list's order
    EXPECT_EQ(f.statistics[1][0], "1");
    EXPECT_TRUE(f.stats.contains("站 7: -3.5 °C")) << f.stats.toStdString();
    EXPECT_TRUE(f.stats.contains("站 1: 25.1 °C")) << f.stats.toStdString();
    EXPECT_TRUE(f.stats.contains("最大: 25.1 °C")) << f.stats.toStdString();
    EXPECT_TRUE(w.view().pngTitle().endsWith(", 站 1, 站 7") ||
                w.view().pngTitle().endsWith(", 站 7, 站 1"))
        << w.view().pngTitle().toStdString();
}

TEST(TrendView, AFileSavedIsShownWholeInsteadOfTheLiveSamplesUntilLiveAgain) {
    ViewWorld w;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i < 5; ++i)
        w.Heard(1, std::int16_t(210 + i), 2000);
    w.view().setSpanIndex(TrendView::kAllSpans);
    w.view().Compute(100);
    const QString path = dir.filePath("saved.csv");
    w.files.answer = path;
    w.view().AskSaveCsv();
    EXPECT_EQ(w.dialogs.shown.size(), 1u);

    // Emptying the live model first means the five samples found later can only come from the
    // file.
    w.view().ClearCurve();
    EXPECT_TRUE(w.feed().model().empty());
    // A one-minute span is set so that the switch to the whole span is seen to come from opening
    // the file.
    w.view().setSpanIndex(0);
    w.files.openAnswer = path;
    ASSERT_TRUE(w.view().AskOpenCsv());
    EXPECT_TRUE(w.view().showingFile());
    EXPECT_EQ(w.view().spanIndex(), TrendView::kAllSpans);
    EXPECT_EQ(w.view().windowTitle(), "温度曲线 - saved.csv");
    const TrendFrame& f = w.view().Compute(100);
    EXPECT_EQ(w.view().shownTrend().size(), 5u);
    // Five rows 2000 ms apart leave four gaps: 4 * 2000 = 8000.
    EXPECT_EQ(f.span.to - f.span.from, 8000) << "the file's first to its last row";
    EXPECT_TRUE(f.stats.startsWith("最新: 21.4 °C")) << f.stats.toStdString();

    // A file that is not ours says which line, and what was shown stays.
    QFile bad(dir.filePath("bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("hello\n");
    bad.close();
    w.files.openAnswer = bad.fileName();
    EXPECT_FALSE(w.view().AskOpenCsv());
    EXPECT_TRUE(w.dialogs.texts().back().startsWith("打开失败!"));
    EXPECT_TRUE(w.view().showingFile());

    w.view().ShowLive();
    EXPECT_FALSE(w.view().showingFile());
    EXPECT_EQ(w.view().windowTitle(), "温度曲线");
    // Back on the live model, which ClearCurve emptied and no frame has filled since.
    EXPECT_TRUE(w.view().shownTrend().empty());
}

}  // namespace
}  // namespace tqm::testing
