// The temperature trend: its data (gaps, decimation, statistics, CSV), the feed from decoded
// replies and auto-sent frames, the throttled redraw and 定时读取, all in virtual time.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

#include "module/auto_sent.h"
#include "rtu/frame_helpers.h"
#include "sim/model/module_model.h"
#include "window/request_cycle.h"
#include "window/trend_feed.h"
#include "window/trend_span.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

const double kNaN = std::nan("");

// A frame with its CRC appended.
Bytes Framed(Bytes b) {
    std::uint8_t lo = 0, hi = 0;
    GetCRC(b, std::int16_t(b.size()), lo, hi);
    b.push_back(lo);
    b.push_back(hi);
    return b;
}

// ---- the data ------------------------------------------------------------------------------

TEST(TrendData, ErrorsAreGapsNotValues) {
    TemperatureTrend t;
    t.Add(0, 20.0);
    t.Add(1000, 21.0);
    t.AddError(2000);
    t.AddError(3000);
    t.Add(4000, 22.5);
    t.Add(5000, -3.0);
    const auto runs = t.Decimate(0, 5000, 1000);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<QPointF>{{0, 20.0}, {1000, 21.0}}));
    EXPECT_EQ(runs[1], (std::vector<QPointF>{{4000, 22.5}, {5000, -3.0}}));

    const TrendStats s = t.stats(0, 5000);
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.errors, 2);
    EXPECT_DOUBLE_EQ(s.min, -3.0);
    EXPECT_DOUBLE_EQ(s.max, 22.5);
    EXPECT_DOUBLE_EQ(s.mean, (20.0 + 21.0 + 22.5 - 3.0) / 4);
    // Only what the span shows counts.
    const TrendStats late = t.stats(3500, 5000);
    EXPECT_EQ(late.count, 2);
    EXPECT_DOUBLE_EQ(late.min, -3.0);
    EXPECT_DOUBLE_EQ(late.mean, 9.75);
    ASSERT_TRUE(t.last());
    EXPECT_DOUBLE_EQ(t.last()->celsius, -3.0);
}

// A day at one sample a second with spikes, drawn into a few hundred columns: every column
// holds exactly the lowest and the highest value of its samples, and no more than two points.
TEST(TrendData, DecimationKeepsTheMinAndMaxOfEveryBucket) {
    TemperatureTrend t;
    const qint64 day = 24 * 3600 * 1000LL;
    for (qint64 ms = 0; ms < day; ms += 1000) {
        double v = 20 + 5 * std::sin(double(ms) / 3.6e6);
        if (ms % 7919000 == 0)
            v += 30;  // a spike of one sample
        if (ms % 5003000 == 0)
            v -= 40;
        t.Add(ms, v);
    }
    for (int buckets : {1, 7, 300, 1920, 100000}) {
        SCOPED_TRACE(buckets);
        const qint64 from = 3600 * 1000, to = day - 1;
        const auto runs = t.Decimate(from, to, buckets);
        ASSERT_EQ(runs.size(), 1u);
        const qint64 width = (to - from) / buckets + 1;
        // What each bucket should hold, counted the slow way.
        std::map<qint64, std::pair<double, double>> truth;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const TrendSample& s = t.at(i);
            if (s.ms < from || s.ms > to)
                continue;
            auto [it, fresh] = truth.try_emplace((s.ms - from) / width, s.celsius, s.celsius);
            if (!fresh) {
                it->second.first = std::min(it->second.first, s.celsius);
                it->second.second = std::max(it->second.second, s.celsius);
            }
        }
        std::map<qint64, std::vector<double>> drawn;
        double lastX = -1;
        for (const QPointF& p : runs[0]) {
            EXPECT_GT(p.x(), lastX);  // in time order
            lastX = p.x();
            drawn[(qint64(p.x()) - from) / width].push_back(p.y());
        }
        ASSERT_EQ(drawn.size(), truth.size());
        for (const auto& [b, mm] : truth) {
            const std::vector<double>& ys = drawn[b];
            ASSERT_LE(ys.size(), 2u);
            EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), mm.first) << "bucket " << b;
            EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), mm.second) << "bucket " << b;
        }
    }
}

TEST(TrendData, AnErrorInsideABucketStillBreaksTheLine) {
    TemperatureTrend t;
    t.Add(0, 1);
    t.Add(10, 9);
    t.AddError(20);
    t.Add(30, 5);
    const auto runs = t.Decimate(0, 1000, 1);  // one bucket for all
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<QPointF>{{0, 1}, {10, 9}}));
    EXPECT_EQ(runs[1], (std::vector<QPointF>{{30, 5}}));
}

TEST(TrendData, CsvRoundTripKeepsTimesValuesAndErrors) {
    TemperatureTrend t;
    const qint64 base = QDateTime(QDate(2026, 10, 25), QTime(1, 59, 59, 500)).toMSecsSinceEpoch();
    const double values[] = {25.3, -10.5, kNaN, 0.0, 204.7, -204.8, kNaN, 19.9};
    for (int i = 0; i < 8; ++i)
        t.Add(base + i * 1001, values[i]);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    ASSERT_TRUE(t.WriteCsv(buf, base, base + 100000));
    const QByteArray text = buf.data();
    EXPECT_TRUE(text.startsWith("time,elapsed_s,temperature_C\r\n"));
    EXPECT_EQ(text.count("\r\n"), 9);
    EXPECT_TRUE(text.contains(",-10.5\r\n"));

    buf.seek(0);
    const auto back = TemperatureTrend::ReadCsv(buf);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ((*back)[i], t.at(i)) << i;

    // Only the span asked for is written.
    QBuffer part;
    part.open(QIODevice::ReadWrite);
    ASSERT_TRUE(t.WriteCsv(part, base + 1001, base + 3003));
    EXPECT_EQ(part.data().count("\r\n"), 4);
}

// The process's time zone for one scope: the CSV is written in local time with its offset.
class InZone {
  public:
    explicit InZone(const char* tz) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~InZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

  private:
    QByteArray old_;
    bool had_;
};

// The night the clocks go back in Berlin (03:00 CEST becomes 02:00 CET at 01:00 UTC): one
// sample each side of the change, half an hour apart, and a sensor error between them. The
// repeated hour is told apart by the offset; the same instants in Shanghai (no summer time)
// and in UTC.
TEST(TrendCsv, RowsAreLocalTimeWithTheirOffsetInEveryZone) {
    const qint64 utc0030 =
        QDateTime(QDate(2026, 10, 25), QTime(0, 30, 0, 250), Qt::UTC).toMSecsSinceEpoch();
    TemperatureTrend t;
    t.Add(utc0030, 21.3);
    t.AddError(utc0030 + 1800 * 1000);
    t.Add(utc0030 + 3600 * 1000 + 7, -3.0);
    struct Row {
        const char* tz;
        QByteArray text;
    };
    const Row rows[] = {
        {"Europe/Berlin",
         "time,elapsed_s,temperature_C\r\n"
         "2026-10-25T02:30:00.250+02:00,0.000,21.3\r\n"
         "2026-10-25T02:00:00.250+01:00,1800.000,\r\n"
         "2026-10-25T02:30:00.257+01:00,3600.007,-3.0\r\n"},
        {"Asia/Shanghai",
         "time,elapsed_s,temperature_C\r\n"
         "2026-10-25T08:30:00.250+08:00,0.000,21.3\r\n"
         "2026-10-25T09:00:00.250+08:00,1800.000,\r\n"
         "2026-10-25T09:30:00.257+08:00,3600.007,-3.0\r\n"},
        {"UTC",
         "time,elapsed_s,temperature_C\r\n"
         "2026-10-25T00:30:00.250+00:00,0.000,21.3\r\n"
         "2026-10-25T01:00:00.250+00:00,1800.000,\r\n"
         "2026-10-25T01:30:00.257+00:00,3600.007,-3.0\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tz);
        const InZone zone(r.tz);
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        ASSERT_TRUE(t.WriteCsv(buf, utc0030, utc0030 + 7200 * 1000));
        EXPECT_EQ(buf.data(), r.text);
        // Read back in another zone, every instant is where it was.
        const InZone elsewhere("America/New_York");
        buf.seek(0);
        const auto back = TemperatureTrend::ReadCsv(buf);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ((*back)[i].ms, t.at(i).ms) << i;
    }
}

// A file of an earlier version: local time without an offset, no elapsed column. Its rows are
// read in the zone the tool runs in, placed by their stamps.
TEST(TrendCsv, FilesOfEarlierVersionsAreRead) {
    const InZone zone("Asia/Shanghai");
    QBuffer buf;
    buf.setData(
        "time,temperature_C\r\n"
        "2026-03-09T09:00:00.000,25.3\r\n"
        "2026-03-09T09:00:01.500,\r\n"
        "2026-03-09T09:00:01.000,-0.5\r\n");
    buf.open(QIODevice::ReadOnly);
    const auto back = TemperatureTrend::ReadCsv(buf);
    ASSERT_TRUE(back);
    const qint64 t0 = QDateTime(QDate(2026, 3, 9), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    const std::vector<TrendSample> expected = {
        {t0, t0, 25.3}, {t0 + 1500, t0 + 1500, kNaN}, {t0 + 1500, t0 + 1000, -0.5}};
    EXPECT_EQ(*back, expected);
}

// A file with a clock set back inside it: the elapsed column keeps the rows apart.
TEST(TrendCsv, TheElapsedColumnPlacesRowsWhoseStampsRunBack) {
    QBuffer buf;
    buf.setData(
        "time,elapsed_s,temperature_C\r\n"
        "2026-10-25T02:59:59.000+02:00,0.000,20.0\r\n"
        "2026-10-25T02:00:00.000+02:00,1.000,20.5\r\n"
        "2026-10-25T02:00:01.000+02:00,2.000,21.0\r\n");
    buf.open(QIODevice::ReadOnly);
    const auto back = TemperatureTrend::ReadCsv(buf);
    ASSERT_TRUE(back);
    const qint64 t0 = QDateTime(QDate(2026, 10, 25), QTime(0, 59, 59), Qt::UTC).toMSecsSinceEpoch();
    const qint64 back1h = t0 + 1000 - 3600 * 1000;
    const std::vector<TrendSample> expected = {
        {t0, t0, 20.0}, {t0 + 1000, back1h, 20.5}, {t0 + 2000, back1h + 1000, 21.0}};
    EXPECT_EQ(*back, expected);
}

TEST(TrendData, CsvThatIsNotOursIsRefusedWithItsLine) {
    const std::pair<const char*, int> rows[] = {
        {"", 0},
        {"a,b\r\n", 1},
        {"time,temperature_C\r\n2026-01-01T00:00:00.000,x\r\n", 2},
        {"time,temperature_C\r\n2026-01-01T00:00:00.000,1,2\r\n", 2},
        {"time,temperature_C\r\n2026-01-01T00:00:00.000,1\r\nyesterday,1\r\n", 3},
        {"time,elapsed_s,temperature_C\r\n2026-01-01T00:00:00.000+01:00,1\r\n", 2},
        {"time,elapsed_s,temperature_C\r\n2026-01-01T00:00:00.000+01:00,-1.000,1\r\n", 2},
        {"time,elapsed_s,temperature_C\r\n2026-01-01T00:00:00.000+01:00,0.000,1,\r\n", 2},
    };
    for (const auto& [text, line] : rows) {
        SCOPED_TRACE(text);
        QBuffer buf;
        buf.setData(text);
        buf.open(QIODevice::ReadOnly);
        int bad = -1;
        EXPECT_FALSE(TemperatureTrend::ReadCsv(buf, &bad));
        EXPECT_EQ(bad, line);
    }
}

TEST(TrendData, TheOldestGoFirstBeyondTheCapAndTimeNeverRunsBack) {
    TemperatureTrend t(3);
    for (int i = 0; i < 5; ++i)
        t.Add(i * 1000, i);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.at(0).ms, 2000);
    t.Add(500, 7);  // a tick before the last one's, stamped 500
    EXPECT_EQ(t.at(2).tick, 4000);
    EXPECT_EQ(t.at(2).ms, 500) << "the stamp stays what the wall clock said";
    EXPECT_EQ(t.at(2).celsius, 7);
}

// The sample nearest the pointer, within the span shown only.
TEST(TrendData, TheNearestSampleWithinTheSpan) {
    TemperatureTrend t;
    t.Add(1000, 1);
    t.AddError(2000);
    t.Add(4000, 4);
    const std::tuple<qint64, qint64, qint64, std::optional<qint64>> rows[] = {
        // tick, from, to, the nearest's tick
        {0, 0, 10000, 1000},       {1499, 0, 10000, 1000}, {1500, 0, 10000, 1000},
        {1501, 0, 10000, 2000},    {3100, 0, 10000, 4000}, {99999, 0, 10000, 4000},
        {1000, 1500, 10000, 2000}, {5000, 5000, 9000, {}},
    };
    for (const auto& [tick, from, to, expected] : rows) {
        SCOPED_TRACE(tick);
        const auto s = t.nearest(tick, from, to);
        ASSERT_EQ(s.has_value(), expected.has_value());
        if (s) {
            EXPECT_EQ(s->tick, *expected);
        }
    }
}

// Zoom keeps the instant under the pointer where it is; the width stays within its limits.
TEST(TrendSpanTest, ZoomAboutAnInstantAndPan) {
    const struct {
        TrendSpan span;
        qint64 at;
        double factor;
        TrendSpan expected;
    } rows[] = {
        {{0, 600000}, 300000, 0.5, {150000, 450000}},
        {{0, 600000}, 0, 0.5, {0, 300000}},
        {{0, 600000}, 600000, 2, {-600000, 600000}},
        {{0, 600000}, 150000, 1.25, {-37500, 712500}},
        {{0, 2000}, 1000, 0.1, {500, 1500}},  // never under a second
        {{0, kMaxTrendSpanMs}, 0, 4, {0, kMaxTrendSpanMs}},
        {{100, 100}, 100, 0.5, {100, 100}},  // nothing to scale
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.factor);
        const TrendSpan z = Zoomed(r.span, r.at, r.factor);
        EXPECT_EQ(z.from, r.expected.from);
        EXPECT_EQ(z.to, r.expected.to);
    }
    EXPECT_EQ(Panned({1000, 5000}, -1500), (TrendSpan{-500, 3500}));
}

// ---- what carries a temperature --------------------------------------------------------------

TEST(TrendFeed, WhichFramesTheModuleSendsByItselfCarryATemperature) {
    struct Row {
        Bytes frame;    // without CRC
        double expect;  // NaN: a sensor error; -999: no auto-sent frame
    };
    const double none = -999;
    const Row rows[] = {
        {{0xAA, 0x03, 0x02, 0x01, 0x0A}, 26.6},                          // protocol 1
        {{0x07, 0x03, 0x02, 0xFF, 0x97}, -10.5},                         // from any address
        {{0xAA, 0x03, 0x0A, 0x00, 0xFD, 0, 0, 0, 1, 0, 0, 0, 1}, 25.3},  // protocol 2
        {{0xAA, 0x03, 0x0A, 0xF8, 0x00, 0, 0, 0, 1, 0, 0, 0, 1}, kNaN},
        {{0xAA, 0x03, 0x0A, 0x00, 0xFD}, none},              // count and length disagree
        {{0xAA, 0x03, 0x04, 0x00, 0xFD, 0x00, 0x01}, none},  // two registers
        {{0xAA, 0x06, 0x00, 0x00, 0x00, 0xFD}, none},        // a write echo
        {{0x01, 0x83, 0x02}, none},                          // an exception
    };
    for (const Row& r : rows) {
        const Bytes f = Framed(r.frame);
        SCOPED_TRACE(GetHEXString(f).toStdString());
        const std::optional<AutoSentFrame> a = AutoSentAtStart(f);
        if (r.expect == none) {
            EXPECT_FALSE(a && a->length == f.size());
            continue;
        }
        ASSERT_TRUE(a);
        EXPECT_EQ(a->length, f.size());
        EXPECT_EQ(a->station, f[0]);
        const double t = Celsius(a->temperature);
        if (std::isnan(r.expect))
            EXPECT_TRUE(std::isnan(t));
        else
            EXPECT_DOUBLE_EQ(t, r.expect);
    }
    Bytes bad = Framed({0xAA, 0x03, 0x02, 0x01, 0x0A});
    bad.back() ^= 1;
    EXPECT_FALSE(AutoSentAtStart(bad)) << "a bad CRC";
}

// ---- the feed on a simulated module ----------------------------------------------------------

ModuleConfig AutoSending(std::uint16_t protocol) {
    ModuleConfig c;
    c.address = 1;
    c.autoSend = true;
    c.intervalS = 1;
    c.protocol = protocol;
    c.seed = 7;
    return c;
}

struct FeedWorld : WindowWorld {
    explicit FeedWorld(const ModuleConfig& config = {}) : model(config, 0) {
        ports.addPort(1);
        ports.attach(1, model);
        settings.values["Config/ComPort"] = "1";
        settings.values["Config/Baudrate"] = "5";
        load();
        feed = std::make_unique<TrendFeed>(
            TrendFeed::Window{window->requests(), *window, form(), dialogs, settings}, poll,
            redraw);
        feed->setWallClock([this] { return kEpoch + qint64(sched.now()); });
        feed->Redraw.connect([this] { redraws.push_back(sched.now()); });
        form().UserTyped("Slaveaddr", "1");
    }
    ~FeedWorld() {
        feed.reset();
        window->Unload();
    }
    void open() {
        window->Click("cmdOpenPort");
        ASSERT_TRUE(ports.isOpen(1));
    }
    std::size_t reads() const {
        std::size_t n = 0;
        for (const Bytes& b : ports.written(1))
            n += b == Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
        return n;
    }

    static constexpr qint64 kEpoch = 1'800'000'000'000LL;
    ModuleModel model;
    VirtualTimer poll{sched};
    VirtualTimer redraw{sched};
    std::unique_ptr<TrendFeed> feed;
    std::vector<std::uint64_t> redraws;
};

TEST(TrendFeed, AutoSentFramesOfBothProtocolsBecomeSamples) {
    for (std::uint16_t protocol : {0, 1}) {
        SCOPED_TRACE(protocol);
        FeedWorld w(AutoSending(protocol));
        w.open();
        w.sched.advance(60 * 1000);
        const TemperatureTrend& t = w.feed->model();
        ASSERT_GE(t.size(), 58u);
        ASSERT_LE(t.size(), 60u);
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_FALSE(t.at(i).isError());
            EXPECT_GT(t.at(i).celsius, -50);
            EXPECT_LT(t.at(i).celsius, 100);
            if (i > 0) {  // one a second, stamped when the reply is handled
                EXPECT_EQ(t.at(i).ms - t.at(i - 1).ms, 1000);
            }
        }
        // The box shows the same value as the last sample.
        EXPECT_GE(t.at(0).ms, FeedWorld::kEpoch);
    }
}

// The wall clock is set back an hour in the middle of a run of auto-sent frames: each sample
// keeps the time it was stamped with, and the curve keeps them a second apart in the order
// they came.
TEST(TrendFeed, AClockSetBackAnHourKeepsTheSamplesApartAndInOrder) {
    FeedWorld w(AutoSending(0));
    qint64 setBack = 0;
    w.feed->setWallClock([&] { return FeedWorld::kEpoch + qint64(w.sched.now()) - setBack; });
    w.open();
    w.sched.advance(5500);
    setBack = 3600 * 1000;
    w.sched.advance(5000);
    const TemperatureTrend& t = w.feed->model();
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t.at(5).ms - t.at(4).ms, 1000 - 3600 * 1000) << "the stamp is the wall clock's";
    const auto runs = t.Decimate(t.at(0).tick, t.at(9).tick, 100'000);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 10u);
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_EQ(runs[0][i].x() - runs[0][i - 1].x(), 1000) << i;
}

TEST(TrendFeed, ASensorErrorIsAGapAndTheReadButtonFeedsTheTrendToo) {
    FeedWorld w;
    w.open();
    w.window->Click("Command8");
    w.sched.advance(1000);
    w.model.Faults().sensorError = true;
    w.window->Click("Command8");
    w.sched.advance(1000);
    w.model.Faults().sensorError = false;
    w.window->Click("Command8");
    w.sched.advance(1000);
    w.window->Click("Command2");  // the offset: no temperature
    w.sched.advance(1000);
    const TemperatureTrend& t = w.feed->model();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_FALSE(t.at(0).isError());
    EXPECT_TRUE(t.at(1).isError());
    EXPECT_FALSE(t.at(2).isError());
    EXPECT_EQ(w.form().text("CH1"), QString::number(t.at(2).celsius));
    EXPECT_EQ(t.Decimate(0, FeedWorld::kEpoch * 2, 100).size(), 2u);
}

TEST(TrendFeed, TheAnswerToAnotherReadIsNoTemperatureWhileAutoSendRuns) {
    ModuleConfig c = AutoSending(0);
    c.intervalS = 3;
    c.offsetTenths = 55;  // 5.5 degrees would show in the trend if taken for one
    FeedWorld w(c);
    w.open();
    w.sched.advance(3500);  // the first auto-sent frame
    ASSERT_EQ(w.feed->model().size(), 1u);
    w.window->Click("Command2");  // read the offset: "01 03 02 00 37"
    w.sched.advance(2000);
    EXPECT_EQ(w.form().text("just1"), "5.5");
    EXPECT_EQ(w.feed->model().size(), 1u);
    w.sched.advance(4000);  // two more auto-sent frames, decoded while the kind is the offset
    ASSERT_EQ(w.feed->model().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(w.feed->model().at(i).celsius, 5.5);
}

TEST(TrendFeed, FramesHeardDuringADetectionScanAreNoSamples) {
    FeedWorld w;
    w.window->requests().setScanning(true);
    w.window->requests().exchange().AutoSent.raise(AutoSentFrame{1, 250, 7});
    EXPECT_EQ(w.feed->model().size(), 0u);
    w.window->requests().setScanning(false);
    w.window->requests().exchange().AutoSent.raise(AutoSentFrame{1, 250, 7});
    EXPECT_EQ(w.feed->model().size(), 1u);
}

TEST(TrendFeed, RedrawsAtMostTenTimesASecondHoweverFastSamplesCome) {
    FeedWorld w;
    // 50 samples a second for two seconds, straight into the feed.
    for (int i = 0; i < 100; ++i) {
        w.window->requests().exchange().AutoSent.raise(AutoSentFrame{1, 250, 7});
        w.sched.advance(20);
    }
    w.sched.advance(500);
    EXPECT_EQ(w.feed->model().size(), 100u);
    ASSERT_FALSE(w.redraws.empty());
    EXPECT_LE(w.redraws.size(), 20u);
    for (std::size_t i = 1; i < w.redraws.size(); ++i)
        EXPECT_GE(w.redraws[i] - w.redraws[i - 1], std::uint64_t(TrendFeed::kRedrawMs));
    // The last sample is drawn within one interval; then nothing more is drawn.
    EXPECT_LE(w.redraws.back(), 2000u + TrendFeed::kRedrawMs);
    const std::size_t drawn = w.redraws.size();
    w.sched.advance(5000);
    EXPECT_EQ(w.redraws.size(), drawn);
}

TEST(TrendPolling, ReadsOnItsIntervalIntoTheTemperatureBoxUntilThePortCloses) {
    FeedWorld w;
    w.open();
    ASSERT_TRUE(w.feed->setPolling(true, 2));
    w.sched.advance(100);
    EXPECT_EQ(w.reads(), 1u) << "the first read goes out at once";
    // Asked again while on, it waits for its interval.
    ASSERT_TRUE(w.feed->setPolling(true, 2));
    w.sched.advance(10 * 1000 + 899);
    EXPECT_EQ(w.reads(), 6u);  // at 0, 2, 4, 6, 8 and 10 s
    EXPECT_EQ(w.feed->model().size(), 6u);
    EXPECT_EQ(w.form().text("CH1"), QString::number(w.feed->model().at(5).celsius));

    int changes = 0;
    w.feed->PollingChanged.connect([&] { ++changes; });
    w.window->Click("cmdClosePort");
    EXPECT_FALSE(w.feed->polling());
    EXPECT_EQ(changes, 1);
    w.sched.advance(10 * 1000);
    EXPECT_EQ(w.reads(), 6u);
    EXPECT_TRUE(w.dialogs.shown.empty());  // no "串口未打开!" from a poll after the close
}

// An hour of 定时读取 every second beside a module that sends its temperature by itself every
// second, with the offset read by hand every 3.7 s: the requests never overlap on the line,
// every one gets its answer, and no offset ever becomes a sample.
TEST(TrendPolling, AnHourBesideClicksAndAutoSendLosesNoReply) {
    ModuleConfig c = AutoSending(0);
    c.offsetTenths = 55;
    FeedWorld w(c);
    w.open();
    LineExchange& ex = w.window->requests().exchange();
    bool onLine = false;
    int overlaps = 0;
    int sent = 0;
    std::map<Outcome::Kind, int> outcomes;
    ex.Sent.connect([&](const Bytes&) {
        overlaps += onLine;
        onLine = true;
        ++sent;
    });
    ex.Finished.connect([&](const Request&, const Outcome& o) {
        onLine = false;
        ++outcomes[o.kind];
    });
    ASSERT_TRUE(w.feed->setPolling(true, 1));
    constexpr std::uint64_t kHourMs = 3600 * 1000;
    int clicks = 0;
    for (std::uint64_t t = 0; t < kHourMs; t += 3700) {
        w.sched.advance(3700);
        w.window->Click("Command2");
        ++clicks;
    }
    w.sched.advance(2000);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(outcomes.size(), 1u) << "every request got its answer";
    EXPECT_EQ(outcomes[Outcome::Kind::Values], sent);
    EXPECT_GE(sent, 3600 + clicks - 10);
    EXPECT_EQ(w.form().text("just1"), "5.5");
    const TemperatureTrend& t = w.feed->model();
    EXPECT_GE(t.size(), std::size_t(2 * 3600 - 10))
        << "a timed read and an auto-sent frame a second";
    for (std::size_t i = 0; i < t.size(); ++i)
        ASSERT_NE(t.at(i).celsius, 5.5) << i;
}

TEST(TrendPolling, AnAddressTheReadCannotGoToStopsItWithOneMessage) {
    for (const char* address : {"", "abc", "256"}) {
        SCOPED_TRACE(address);
        FeedWorld w;
        w.open();
        w.form().UserTyped("Slaveaddr", address);
        // The first read, at once, finds no station to go to.
        EXPECT_FALSE(w.feed->setPolling(true, 1));
        EXPECT_FALSE(w.feed->polling());
        EXPECT_EQ(w.dialogs.texts(), QStringList{"请输入有效数字!"});
        w.sched.advance(10 * 1000);
        EXPECT_EQ(w.dialogs.texts(), QStringList{"请输入有效数字!"});
        EXPECT_EQ(w.reads(), 0u);
    }
}

TEST(TrendPolling, StopsWhenThePortIsLost) {
    FeedWorld w;
    w.open();
    ASSERT_TRUE(w.feed->setPolling(true, 1));
    w.sched.advance(3500);
    EXPECT_EQ(w.reads(), 4u);  // at 0, 1, 2 and 3 s
    w.ports.unplug(1);
    w.sched.advance(50);
    EXPECT_FALSE(w.feed->polling());
    w.sched.advance(10 * 1000);
    EXPECT_EQ(w.dialogs.texts(), QStringList{"串口已断开!"});
    EXPECT_EQ(w.reads(), 4u);
}

// A survey locks the read buttons while it has the line at the rates it tries: the timed reads,
// of the address box's station and of a list alike, give way until the buttons are free again.
TEST(TrendPolling, GivesWayWhileTheReadButtonsAreLocked) {
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list);
        FeedWorld w;
        w.open();
        if (list)
            w.feed->setStations({1});
        w.form().setEnabled("Command8", false);
        ASSERT_TRUE(w.feed->setPolling(true, 1));
        w.sched.advance(3500);
        EXPECT_EQ(w.reads(), 0u);
        w.form().setEnabled("Command8", true);
        w.sched.advance(2000);  // the ticks at 4 and 5 s
        EXPECT_EQ(w.reads(), 2u);
        EXPECT_TRUE(w.feed->polling());
    }
}

TEST(TrendPolling, NeedsAnOpenPortAndAnIntervalOfAtLeastASecond) {
    FeedWorld w;
    EXPECT_FALSE(w.feed->setPolling(true, 5));
    EXPECT_FALSE(w.feed->polling());
    EXPECT_EQ(w.dialogs.texts(), QStringList{"串口未打开!"});
    w.open();
    ASSERT_TRUE(w.feed->setPolling(true, 0));
    EXPECT_EQ(w.feed->pollSeconds(), 1);
    EXPECT_EQ(w.poll.interval(), 1000);
    w.feed->setPolling(false, 1);
    EXPECT_FALSE(w.feed->polling());
    w.sched.advance(5000);
    EXPECT_EQ(w.reads(), 1u);  // the one at once
}

}  // namespace
}  // namespace tqm::testing
