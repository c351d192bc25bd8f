// The window's line options: the echo and the ceiling reach the exchange every request of the
// window goes through, in virtual time, and they survive a restart.

#include <gtest/gtest.h>

#include "module/registers.h"
#include "sim/model/module_model.h"
#include "support/desk_module.h"
#include "window/line_options.h"
#include "window/survey_panel.h"
#include "window_world.h"

namespace tqm::testing {
namespace {

// Row of 9600 in the Combt list: setListIndex takes a position in the list, not a rate.
constexpr int kCombt9600 = 5;

struct LineWorld : WindowWorld {
    // The port and the module on it exist before any window is loaded; each test loads the window
    // itself, through start() or load().
    explicit LineWorld(const ModuleConfig& config = DeskModule()) : model(config, 0) {
        ports.addPort(1);
        ports.attach(1, model);
    }
    // This body runs before `model` and the base's ports are destroyed, so the window unloads
    // while both still exist. A test that unloads by itself must null `window` first, as the
    // restart test does, or Unload runs twice.
    ~LineWorld() {
        if (window)
            window->Unload();
    }
    // The options go in after load() and before the port opens, so the first request already runs
    // under them. ASSERT_TRUE leaves only this function: after a failed open the calling test goes
    // on, with no slave address typed.
    void start(const WindowLineOptions& options) {
        load();
        main->lineOptions().Apply(options);
        form().setListIndex(QStringLiteral("ComboPort"), 0);
        form().setListIndex(QStringLiteral("Combt"), kCombt9600);
        window->Click(QStringLiteral("cmdOpenPort"));
        ASSERT_TRUE(ports.isOpen(1));
        form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("7"));
    }
    // Counts occurrences in the whole monitor text, so the number is a total since the window
    // loaded, not one per request.
    int answered() const { return static_cast<int>(monitor().count(QStringLiteral("接收: "))); }
    int unanswered() const { return static_cast<int>(monitor().count(QStringLiteral("无应答"))); }
    ModuleModel model;
};

// An adapter that echoes, with FTDI's 16 ms latency timer: the echo comes after the request has
// gone out, where only the mode tells it from an answer.
AdapterModel EchoingAdapter() {
    AdapterModel a;
    a.echo = true;
    a.latencyMs = 16;
    return a;
}

// Sends exactly two requests, which the expected counts below rest on. The 2500 ms after each
// click let the read end, answered or not, before the write starts.
void ReadThenWrite(LineWorld& w) {
    w.window->Click(QStringLiteral("Command2"));
    w.sched.advance(2500);
    w.form().UserTyped(QStringLiteral("just1"), QStringLiteral("1.5"));
    w.window->Click(QStringLiteral("Command3"));
    w.sched.advance(2500);
}

TEST(WindowLineOptions, EchoOnDropsTheEchoOffTakesItForTheLine) {
    {
        LineWorld w;
        w.ports.setAdapter(1, EchoingAdapter());
        WindowLineOptions o;
        o.echo = EchoMode::On;
        w.start(o);
        ReadThenWrite(w);
        EXPECT_EQ(w.answered(), 2) << "the module's answers, never an echo beside them";
        // The typed 1.5 is held as 15, in tenths; finding it in the model shows that the write
        // reached the module and was not merely reported.
        EXPECT_EQ(*w.model.ReadRegister(reg::kOffset, w.sched.now()), 15);
    }
    {
        LineWorld w;
        w.ports.setAdapter(1, EchoingAdapter());
        WindowLineOptions o;
        o.echo = EchoMode::Off;
        w.start(o);
        ReadThenWrite(w);
        // Two requests give two echoes and two answers, hence 4 where the block above has 2.
        EXPECT_EQ(w.answered(), 4) << "each echo shown as a frame of the line's";
    }
}

TEST(WindowLineOptions, ASilentModuleBehindAnEcho) {
    // Each case sends two requests, and each ends either as unanswered or as a received frame, so
    // the two counts add up to 2.
    const struct {
        EchoMode echo;
        int unanswered;
        int answered;
        const char* why;
    } cases[] = {
        // Echo on: the write's own bytes never pass for the module's answer.
        {EchoMode::On, 2, 0, "echo on"},
        // Echo forced off on that line: the write's echo is byte for byte a reply and is taken.
        {EchoMode::Off, 0, 2, "echo forced off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LineWorld w;
        w.ports.setAdapter(1, EchoingAdapter());
        // Set before start(), so no request of this case can get an answer from the module.
        w.model.Faults().silent = true;
        WindowLineOptions o;
        o.echo = c.echo;
        w.start(o);
        ReadThenWrite(w);
        EXPECT_EQ(w.unanswered(), c.unanswered) << w.monitor().toStdString();
        EXPECT_EQ(w.answered(), c.answered);
    }
}

// Presses 读取 of a silent module and counts virtual milliseconds until 无应答.
std::uint64_t MsUntilNoAnswer(LineWorld& w) {
    w.model.Faults().silent = true;
    const std::uint64_t from = w.sched.now();
    w.window->Click(QStringLiteral("Command2"));
    // Steps of 1 ms give the result that resolution, and the 5000 ms bound turns a missing timeout
    // into a failed expectation instead of an endless loop. The monitor must hold no earlier 无应答,
    // or the loop ends at once with 0.
    while (w.unanswered() == 0 && w.sched.now() - from < 5000)
        w.sched.advance(1);
    return w.sched.now() - from;
}

TEST(WindowLineOptions, TheCeilingEndsASilentRequest) {
    // The request's own 8 characters at 9600 (8.3 ms) and the quiet before it (4 ms) come first.
    struct Case {
        std::uint32_t ceilingMs;
    };
    for (const Case c : {Case{300}, Case{1000}, Case{2500}}) {
        LineWorld w;
        WindowLineOptions o;
        o.ceilingMs = c.ceilingMs;
        w.start(o);
        const std::uint64_t ms = MsUntilNoAnswer(w);
        EXPECT_GE(ms, c.ceilingMs) << c.ceilingMs;
        // About 12.3 ms pass before the ceiling starts to count, so 20 ms leaves some room: a
        // ceiling of 300 must end between 300 and 320 ms.
        EXPECT_LE(ms, c.ceilingMs + 20) << c.ceilingMs;
        EXPECT_EQ(w.main->survey().Options().ceilingMs, c.ceilingMs)
            << "the bus window's survey waits as long";
    }
}

TEST(WindowLineOptions, KeptInTheSettingsAndTakenAtTheNextStart) {
    LineWorld w;
    WindowLineOptions o;
    o.echo = EchoMode::On;
    o.ceilingMs = 300;
    w.start(o);
    w.main->lineOptions().setRs485(1, true);
    EXPECT_EQ(w.settings.values.value(QStringLiteral("Line/Echo")), QStringLiteral("on"));
    EXPECT_EQ(w.settings.values.value(QStringLiteral("Line/TimeoutMs")), QStringLiteral("300"));
    // Stands for a restart: the logic goes, while the settings store belongs to the world and
    // stays. `window` is nulled so that neither the destructor nor a later line uses the unloaded
    // one.
    w.window->Unload();
    w.window = nullptr;
    w.main.reset();

    w.load();
    // Apply is not called after this load, so the values can only have come from the store.
    EXPECT_TRUE(w.main->lineOptions().options() == o);
    EXPECT_EQ(w.main->requests().exchange().echoMode(), EchoMode::On);
    EXPECT_EQ(w.main->requests().exchange().ceilingUs(), 300000u);
    EXPECT_TRUE(w.main->lineOptions().rs485(1));
    EXPECT_FALSE(w.main->lineOptions().rs485(2));
    w.form().setListIndex(QStringLiteral("ComboPort"), 0);
    w.window->Click(QStringLiteral("cmdOpenPort"));
    // Integer division accepts 300 to 399 ms: 312 / 100 is 3, while a wait of 1000 ms would give
    // 10.
    EXPECT_EQ(MsUntilNoAnswer(w) / 100, 3u) << "the restarted window waits 300 ms";
}

TEST(WindowLineOptions, AValueOutOfRangeKeepsItsDefault) {
    struct Case {
        const char* echo;
        const char* timeout;
        EchoMode wantEcho;
        std::uint32_t wantMs;
    };
    // Case and outer blanks do not matter, 60000 is the last value taken, and each key falls back
    // by itself: "off" with "3s" keeps Off and gets 1000 ms.
    const Case cases[] = {
        {"", "", EchoMode::Auto, 1000},          {"OFF", "250", EchoMode::Off, 250},
        {" on ", "60000", EchoMode::On, 60000},  {"maybe", "49", EchoMode::Auto, 1000},
        {"auto", "60001", EchoMode::Auto, 1000}, {"off", "3s", EchoMode::Off, 1000},
    };
    for (const Case& c : cases) {
        MemorySettings s;
        s.values[QStringLiteral("Line/Echo")] = QString::fromLatin1(c.echo);
        s.values[QStringLiteral("Line/TimeoutMs")] = QString::fromLatin1(c.timeout);
        const WindowLineOptions o = LoadLineOptions(s);
        EXPECT_EQ(o.echo, c.wantEcho) << c.echo;
        EXPECT_EQ(o.ceilingMs, c.wantMs) << c.timeout;
    }
}

// Apply moves a value to the nearest limit, unlike loading, which replaces it with the default: 10
// becomes the minimum and 100000 the maximum. The exchange counts in microseconds, hence the
// factor 1000.
TEST(WindowLineOptions, ACeilingOutOfRangeIsBroughtIntoIt) {
    LineWorld w;
    w.load();
    WindowLineOptions o;
    o.ceilingMs = 10;
    w.main->lineOptions().Apply(o);
    EXPECT_EQ(w.main->requests().exchange().ceilingUs(), WindowLineOptions::kMinCeilingMs * 1000);
    o.ceilingMs = 100000;
    w.main->lineOptions().Apply(o);
    EXPECT_EQ(w.main->requests().exchange().ceilingUs(), WindowLineOptions::kMaxCeilingMs * 1000);
}

}  // namespace
}  // namespace tqm::testing
