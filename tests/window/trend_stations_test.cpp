// The trend watching several stations on one line: the list typed, the CSV with a column per
// station, the round of reads through the window's request cycle and each station's series and
// statistics, in virtual time on a simulated line with several modules.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "module/auto_sent.h"
#include "sim/model/module_model.h"
#include "window/request_cycle.h"
#include "window/station_trends.h"
#include "window/trend_feed.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

using Stations = std::vector<std::uint8_t>;

TEST(TrendStationList, ReadsListsAndRunsAndRefusesTheRest) {
    const std::pair<const char*, std::optional<Stations>> rows[] = {
        {"", Stations{}},
        {"  ", Stations{}},
        {"1,7,9", Stations{1, 7, 9}},
        {" 9 7 , 1 ", Stations{9, 7, 1}},
        {"1，2；3", Stations{1, 2, 3}},
        {"3-6,10", Stations{3, 4, 5, 6, 10}},
        {"247", Stations{247}},
        {"0", std::nullopt},
        {"248", std::nullopt},
        {"1,1", std::nullopt},
        {"1-3,2", std::nullopt},
        {"6-3", std::nullopt},
        {"1,x", std::nullopt},
        {"-3", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        const auto got = ParseStationList(QString::fromUtf8(text));
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *expected);
            EXPECT_EQ(ParseStationList(StationListText(*got)), got) << "read back as written";
        }
    }
}

// Three stations with samples interleaved, one a sensor error, written and read back in UTC.
TEST(TrendStationsCsv, AColumnPerStationAndOneValueARow) {
    qputenv("TZ", "UTC");
    tzset();
    const qint64 t0 = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    StationTrends t;
    t.Keep({1, 7, 9});
    t.at(7).Add(t0, t0, 21.5);
    t.at(1).Add(t0, t0, 20.0);  // same tick: the first listed first
    t.at(9).AddError(t0 + 250, t0 + 250);
    t.at(1).Add(t0 + 1000, t0 + 1000, -3.4);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    ASSERT_TRUE(t.WriteCsv(buf, t0, t0 + 5000));
    EXPECT_EQ(buf.data(),
              "time,elapsed_s,station_1_C,station_7_C,station_9_C\r\n"
              "2026-12-01T08:00:00.000+00:00,0.000,20.0,,\r\n"
              "2026-12-01T08:00:00.000+00:00,0.000,,21.5,\r\n"
              "2026-12-01T08:00:00.250+00:00,0.250,,,error\r\n"
              "2026-12-01T08:00:01.000+00:00,1.000,-3.4,,\r\n");
    buf.seek(0);
    const auto back = StationTrends::ReadCsv(buf);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->series().size(), 3u);
    const Stations order = {1, 7, 9};
    for (std::size_t i = 0; i < 3; ++i) {
        const StationTrends::Series& s = back->series()[i];
        EXPECT_EQ(s.station, order[i]);
        const TemperatureTrend& was = *t.find(order[i]);
        ASSERT_EQ(s.trend.size(), was.size()) << int(s.station);
        for (std::size_t j = 0; j < was.size(); ++j) {
            EXPECT_EQ(s.trend.at(j).ms, was.at(j).ms);
            EXPECT_EQ(s.trend.at(j).tick, was.at(j).tick);
            EXPECT_EQ(s.trend.at(j).isError(), was.at(j).isError());
            if (!was.at(j).isError()) {
                EXPECT_NEAR(s.trend.at(j).celsius, was.at(j).celsius, 0.05);
            }
        }
    }
    qunsetenv("TZ");
    tzset();
}

TEST(TrendStationsCsv, OneStationFilesOfEveryFormAreReadAsOneSeries) {
    const char* files[] = {
        "time,temperature_C\r\n2026-03-09T09:00:00.000,25.3\r\n2026-03-09T09:00:01.000,\r\n",
        "time,elapsed_s,temperature_C\r\n2026-03-09T09:00:00.000+08:00,0.000,25.3\r\n"
        "2026-03-09T09:00:01.000+08:00,1.000,\r\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        QBuffer buf;
        buf.setData(text);
        buf.open(QIODevice::ReadOnly);
        const auto back = StationTrends::ReadCsv(buf);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->series().size(), 1u);
        EXPECT_EQ(back->series()[0].station, 0);
        ASSERT_EQ(back->series()[0].trend.size(), 2u);
        EXPECT_DOUBLE_EQ(back->series()[0].trend.at(0).celsius, 25.3);
        EXPECT_TRUE(back->series()[0].trend.at(1).isError());
    }
}

TEST(TrendStationsCsv, RowsThatAreNotOursAreRefusedWithTheirLine) {
    const QByteArray header = "time,elapsed_s,station_1_C,station_7_C\r\n";
    const QByteArray row = "2026-01-01T00:00:00.000+01:00,0.000,";
    const std::pair<QByteArray, int> rows[] = {
        {"", 0},
        {"time,elapsed_s,station_1_C,station_1_C\r\n", 1},
        {"time,elapsed_s,station_1_C,station_0_C\r\n", 1},
        {"time,elapsed_s,station_1_C,temperature_C\r\n", 1},
        {header + row + "1.0,2.0\r\n", 2},  // two values in one row
        {header + row + ",\r\n", 2},        // none
        {header + row + "1.0\r\n", 2},      // a column short
        {header + row + "1.0,,\r\n", 2},    // one too many
        {header + row + "x,\r\n", 2},
        {header + row + "nan,\r\n", 2},
        {header + "2026-01-01T00:00:00.000+01:00,-1.000,1.0,\r\n", 2},
        {header + row + "1.0,\r\nyesterday,0.000,1.0,\r\n", 3},
    };
    for (const auto& [text, line] : rows) {
        SCOPED_TRACE(text.toStdString());
        QBuffer buf;
        buf.setData(text);
        buf.open(QIODevice::ReadOnly);
        int bad = -1;
        EXPECT_FALSE(StationTrends::ReadCsv(buf, &bad));
        EXPECT_EQ(bad, line);
    }
}

// ---- the feed watching several modules on one line ------------------------------------------

// Modules at `addresses` on the line of COM1, the window loaded at 9600 baud and the trend's feed
// on it; every request the exchange sends is checked against the one before it.
struct StationsWorld : WindowWorld {
    explicit StationsWorld(const Stations& addresses) {
        ports.addPort(1);
        for (const std::uint8_t a : addresses) {
            ModuleConfig c;
            c.address = a;
            c.seed = 100U + a;
            modules.push_back(std::make_unique<ModuleModel>(c, 0));
            ports.join(1, *modules.back());
        }
        settings.values["Config/ComPort"] = "1";
        settings.values["Config/Baudrate"] = "5";
        load();
        feed = std::make_unique<TrendFeed>(
            TrendFeed::Window{window->requests(), *window, form(), dialogs, settings}, poll,
            redraw);
        form().UserTyped("Slaveaddr", "1");
        LineExchange& ex = window->requests().exchange();
        ex.Sent.connect([this](const Bytes& b) {
            overlaps += onLine;
            onLine = true;
            ++sentTo[b.at(0)];
        });
        ex.Finished.connect([this](const Request&, const Outcome&) { onLine = false; });
    }
    ~StationsWorld() {
        feed.reset();
        window->Unload();
    }
    ModuleModel& module(std::uint8_t address) {
        for (auto& m : modules) {
            if (m->Address() == address)
                return *m;
        }
        throw std::out_of_range("no such module");
    }

    std::vector<std::unique_ptr<ModuleModel>> modules;
    VirtualTimer poll{sched};
    VirtualTimer redraw{sched};
    std::unique_ptr<TrendFeed> feed;
    bool onLine = false;
    int overlaps = 0;
    std::map<std::uint8_t, int> sentTo;
};

// Five stations, one of them silent, each way of polling: the four fill their series, the silent
// one times out every time and draws nothing, the requests never overlap and the CSV has a
// column per station with the silent one's always empty.
TEST(TrendStations, FiveStationsWithOneSilentFillFourSeriesAndNeverOverlap) {
    const Stations listed = {1, 7, 9, 12, 30};
    constexpr std::uint8_t kSilent = 12;
    struct Row {
        bool continuous;
        int seconds;
        int minReads, maxReads;  // of each station in the minute
    };
    // One round every 2 s: 0, 2, … 58 s. Continuous: a round is four answers of about 22 ms
    // (8 + 7 characters at 9600 baud, 5 ms turnaround, the quiet between) and the silent
    // station's time-out of 1 s, so about 55 rounds a minute.
    const Row rows[] = {{false, 2, 30, 30}, {true, 2, 50, 60}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.continuous);
        StationsWorld w(listed);
        w.module(kSilent).Faults().silent = true;
        w.window->Click("cmdOpenPort");
        ASSERT_TRUE(w.ports.isOpen(1));
        w.feed->setStations(listed);
        w.feed->setContinuous(r.continuous);
        ASSERT_TRUE(w.feed->setPolling(true, r.seconds));
        w.sched.advance(59 * 1000 + 900);
        EXPECT_EQ(w.overlaps, 0);
        EXPECT_TRUE(w.dialogs.shown.empty());

        const StationTrends& trends = w.feed->stationTrends();
        ASSERT_EQ(trends.series().size(), listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const std::uint8_t station = listed[i];
            SCOPED_TRACE(int(station));
            EXPECT_EQ(trends.series()[i].station, station);
            const TemperatureTrend& t = trends.series()[i].trend;
            const StationStats& st = w.feed->stationStats().all().at(station);
            EXPECT_GE(st.requests, r.minReads);
            EXPECT_LE(st.requests, r.maxReads);
            // Every read sent is counted once; the last may still wait for its outcome.
            EXPECT_LE(st.requests, w.sentTo[station]);
            EXPECT_GE(st.requests + 1, w.sentTo[station]);
            if (station == kSilent) {
                EXPECT_EQ(t.size(), 0u);
                EXPECT_EQ(st.timeouts, st.requests);
                EXPECT_EQ(st.answers, 0);
                EXPECT_EQ(st.WorstTurnaroundUs(), 0u);
                continue;
            }
            EXPECT_EQ(int(t.size()), st.requests);
            EXPECT_EQ(st.answers, st.requests);
            EXPECT_EQ(st.timeouts + st.crcErrors + st.exceptions + st.other, 0);
            // The module's 5 ms and the 3.5 characters it needs to hear the request's end
            // (3.6 ms), as the command line measures them, within the virtual clock's whole
            // milliseconds.
            EXPECT_GE(st.MedianTurnaroundUs(), 8600u);
            EXPECT_LE(st.WorstTurnaroundUs(), 9700u);
            for (std::size_t j = 0; j < t.size(); ++j)
                ASSERT_FALSE(t.at(j).isError()) << j;
        }
        // The main window's one series takes none of it.
        EXPECT_TRUE(w.feed->model().empty());

        QBuffer csv;
        csv.open(QIODevice::ReadWrite);
        ASSERT_TRUE(trends.WriteCsv(csv, 0, qint64(w.sched.now()) + 1));
        const QList<QByteArray> lines = csv.data().split('\n');
        EXPECT_EQ(lines.front(),
                  "time,elapsed_s,station_1_C,station_7_C,station_9_C,station_12_C,"
                  "station_30_C\r");
        int rowsWritten = 0;
        for (int i = 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const QList<QByteArray> f = lines[i].trimmed().split(',');
            ASSERT_EQ(f.size(), 7);
            EXPECT_TRUE(f[5].isEmpty()) << "the silent station's column";
            ++rowsWritten;
        }
        std::size_t samples = 0;
        for (const auto& s : trends.series())
            samples += s.trend.size();
        EXPECT_EQ(std::size_t(rowsWritten), samples);

        // Closing the port ends the round where it is and the polling with it.
        w.window->Click("cmdClosePort");
        EXPECT_FALSE(w.feed->polling());
        std::map<std::uint8_t, int> before = w.sentTo;
        w.sched.advance(10 * 1000);
        EXPECT_EQ(w.sentTo, before);
        EXPECT_TRUE(w.dialogs.shown.empty());
    }
}

// Frames the modules send by themselves go to the series of the station that sent them; a
// station not listed is not drawn, and the one series of the address box takes none.
TEST(TrendStations, AutoSentFramesGoToTheSeriesOfTheirStation) {
    StationsWorld w({});
    w.feed->setStations({7, 9});
    LineExchange& ex = w.window->requests().exchange();
    ex.AutoSent.raise(AutoSentFrame{7, 215, 7});
    ex.AutoSent.raise(AutoSentFrame{9, 0xFF97, 7});
    ex.AutoSent.raise(AutoSentFrame{7, 216, 7});
    ex.AutoSent.raise(AutoSentFrame{1, 300, 7});
    const StationTrends& t = w.feed->stationTrends();
    ASSERT_EQ(t.series().size(), 2u);
    ASSERT_EQ(t.find(7)->size(), 2u);
    EXPECT_DOUBLE_EQ(t.find(7)->at(1).celsius, 21.6);
    ASSERT_EQ(t.find(9)->size(), 1u);
    EXPECT_DOUBLE_EQ(t.find(9)->at(0).celsius, -10.5);
    EXPECT_EQ(t.find(1), nullptr);
    EXPECT_TRUE(w.feed->model().empty());

    // Back to the address box: its one series again, the stations' series left as they were.
    w.feed->setStations({});
    ex.AutoSent.raise(AutoSentFrame{7, 217, 7});
    EXPECT_EQ(w.feed->model().size(), 1u);
    EXPECT_TRUE(w.feed->stationTrends().empty());
}

// The address box's station drew a line; a list that names it goes on with that line, the
// other stations begin empty, and a list without it starts afresh.
TEST(TrendStations, AddingStationsKeepsTheLineAlreadyDrawn) {
    StationsWorld w({});
    LineExchange& ex = w.window->requests().exchange();
    ex.AutoSent.raise(AutoSentFrame{1, 215, 7});
    ex.AutoSent.raise(AutoSentFrame{1, 216, 7});
    ASSERT_EQ(w.feed->model().size(), 2u);
    w.feed->setStations({7, 1});
    const StationTrends& t = w.feed->stationTrends();
    ASSERT_NE(t.find(1), nullptr);
    ASSERT_EQ(t.find(1)->size(), 2u);
    EXPECT_DOUBLE_EQ(t.find(1)->at(1).celsius, 21.6);
    ASSERT_NE(t.find(7), nullptr);
    EXPECT_TRUE(t.find(7)->empty());
    EXPECT_EQ(t.series().front().station, 7) << "in the list's order";

    w.feed->setStations({});
    w.feed->setStations({7, 9});
    EXPECT_EQ(w.feed->stationTrends().find(1), nullptr);
}

// One station, continuous: the read button again as soon as the last read has its answer, many
// times a second where the interval would give one, never two requests on the line.
TEST(TrendPolling, ContinuousReadsTheAddressBoxAsFastAsTheLineAllows) {
    StationsWorld w({1});
    w.window->Click("cmdOpenPort");
    w.feed->setContinuous(true);
    ASSERT_TRUE(w.feed->setPolling(true, 5));
    w.sched.advance(10 * 1000);
    EXPECT_EQ(w.overlaps, 0);
    // About 22 ms an exchange at 9600 baud, plus what the window takes between them.
    EXPECT_GE(w.sentTo[1], 200);
    // Every answer is a sample; the last read may still wait for its answer.
    EXPECT_LE(w.feed->model().size(), std::size_t(w.sentTo[1]));
    EXPECT_GE(w.feed->model().size() + 1, std::size_t(w.sentTo[1]));
    w.feed->setContinuous(false);
    const int sent = w.sentTo[1];
    w.sched.advance(10 * 1000);
    EXPECT_LE(w.sentTo[1] - sent, 3) << "one read every 5 s again";
}

}  // namespace
}  // namespace tqm::testing
