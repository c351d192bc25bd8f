// The trend watching several stations on the lines technicians have, in virtual time: modules
// that take their time, behind an adapter with a latency timer or an echo. Every read of every
// station is answered and drawn, the reads never overlap, and a silent station draws nothing
// on its probes' echo.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "sim/model/line_model.h"
#include "sim/model/module_model.h"
#include "support/real_line_cases.h"
#include "window/request_cycle.h"
#include "window/station_trends.h"
#include "window/trend_feed.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

const std::vector<std::uint8_t> kStations = {3, 17, 200};

// Modules at 3, 17 and 200 (9600 8N1) on COM1 behind the adapter of `line`, the window loaded
// at 9600 baud and the trend's feed on it; every request the exchange sends is checked against
// the one before it.
struct SlowStationsWorld : WindowWorld {
    explicit SlowStationsWorld(const RealLine& line) {
        AdapterModel a;
        a.latencyMs = line.latencyMs;
        a.echo = line.echo;
        ports.addPort(1);
        ports.setAdapter(1, a);
        for (const std::uint8_t s : kStations) {
            ModuleConfig c;
            c.address = s;
            c.seed = 100U + s;
            c.turnaroundMs = line.turnaroundMs;
            c.intervalS = 30;
            modules.push_back(std::make_unique<ModuleModel>(c, 0));
            ports.join(1, *modules.back());
        }
        settings.values["Config/ComPort"] = "1";
        settings.values["Config/Baudrate"] = "5";
        load();
        feed = std::make_unique<TrendFeed>(
            TrendFeed::Window{window->requests(), *window, form(), dialogs, settings}, poll,
            redraw);
        LineExchange& ex = window->requests().exchange();
        ex.Sent.connect([this](const Bytes& b) {
            overlaps += onLine;
            onLine = true;
            ++sentTo[b.at(0)];
        });
        ex.Finished.connect([this](const Request&, const Outcome&) { onLine = false; });
    }
    ~SlowStationsWorld() {
        feed.reset();
        window->Unload();
    }

    std::vector<std::unique_ptr<ModuleModel>> modules;
    VirtualTimer poll{sched};
    VirtualTimer redraw{sched};
    std::unique_ptr<TrendFeed> feed;
    bool onLine = false;
    int overlaps = 0;
    std::map<std::uint8_t, int> sentTo;
};

class TrendStationsOnTheRealLine : public ::testing::TestWithParam<RealLine> {};

TEST_P(TrendStationsOnTheRealLine, EveryStationsEveryReadIsAnsweredAndDrawn) {
    const RealLine& line = GetParam();
    for (const bool silentOne : {false, true}) {
        SCOPED_TRACE(silentOne ? "station 17 silent" : "all answering");
        SlowStationsWorld w(line);
        if (silentOne)
            w.modules[1]->Faults().silent = true;
        w.window->Click("cmdOpenPort");
        ASSERT_TRUE(w.ports.isOpen(1));
        w.feed->setStations(kStations);
        w.feed->setContinuous(true);
        ASSERT_TRUE(w.feed->setPolling(true, 2));
        // Continuous rounds for 30 s: at 500 ms of turnaround a round of two answers and a silent
        // station's time-out at the ceiling (1 s) takes about 2.1 s, so ten reads of each station
        // or more.
        w.sched.advance(30000);
        w.window->Click("cmdClosePort");
        EXPECT_EQ(w.overlaps, 0);
        EXPECT_TRUE(w.dialogs.shown.empty());

        const StationTrends& trends = w.feed->stationTrends();
        ASSERT_EQ(trends.series().size(), kStations.size());
        for (std::size_t i = 0; i < kStations.size(); ++i) {
            const std::uint8_t station = kStations[i];
            SCOPED_TRACE(int(station));
            const TemperatureTrend& t = trends.series()[i].trend;
            const StationStats& st = w.feed->stationStats().all().at(station);
            EXPECT_GE(st.requests, 10);
            if (silentOne && station == 17) {
                // Its echo, where the adapter echoes, is never its answer.
                EXPECT_EQ(t.size(), 0u);
                EXPECT_EQ(st.answers, 0);
                EXPECT_EQ(st.timeouts, st.requests);
                continue;
            }
            EXPECT_EQ(st.answers, st.requests);
            EXPECT_EQ(int(t.size()), st.answers);
            EXPECT_EQ(st.timeouts + st.crcErrors + st.exceptions + st.other, 0);
            for (std::size_t j = 0; j < t.size(); ++j)
                ASSERT_FALSE(t.at(j).isError()) << j;
            // The module's own turnaround shows in what the feed measured.
            EXPECT_GE(st.WorstTurnaroundUs(), std::uint64_t{line.turnaroundMs} * 1000);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TrendStationsOnTheRealLine, ::testing::ValuesIn(AllRealLines()),
                         RealLineName);

}  // namespace
}  // namespace tqm::testing
