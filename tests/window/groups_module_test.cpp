// The groups against a simulated module on a simulated line, in virtual time: every register
// read, every writable one set and read back, the communication reset and the restart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "groups_world.h"
#include "module/registers.h"
#include "sim/model/module_model.h"
#include "support/desk_module.h"
#include "support/real_line_cases.h"
#include "support/simulated_world.h"
#include "window/group_values.h"

namespace tqm::testing {
namespace {

// Positions in the Combt list, not baud rates: entry 5 opens the port at 9600 and entry 6 at
// 19200. The bt list has the same two rates at the same positions.
constexpr int kCombt9600 = 5;
constexpr int kCombt19200 = 6;

// Joins the real window logic to a module model through simulated port 1. A click writes a request
// to the port, the attached model answers, and the reply reaches the window only as sched
// advances. The window exists only after start(), so form(), text(), press() and the rest must not
// be called before it; the model can be given faults or aged earlier, since it is attached on
// construction.
struct ModuleWorld : SimulatedWorld {
    explicit ModuleWorld(const ModuleConfig& config = DeskModule()) : model(config, 0) {
        ports.addPort(1);
        ports.attach(1, model);
    }
    // A test may end without start(), which leaves window null. The body runs before any member is
    // destroyed, so Unload still finds main, the model and the ports alive.
    ~ModuleWorld() {
        if (window)
            window->Unload();
    }

    // Declared before main, so it is destroyed after it: the window logic goes first and the
    // module it talks to later.
    ModuleModel model;
    std::unique_ptr<MainWindowLogic> main;
    // Not owned: it points into main, and is null until start() sets it.
    frmMainLogic* window = nullptr;  // the port panel of main

    // Leaves the window loaded, the port open at 9600 and requests directed to the given station.
    // The default of 7 is the desk module's own address; with another one typed here the module
    // would not answer.
    void start(const char* address = "7") {
        main = std::make_unique<MainWindowLogic>(platform);
        window = &main->window();
        window->Load();
        open(kCombt9600);
        form().UserTyped(QStringLiteral("Slaveaddr"), QString::fromLatin1(address));
    }
    // Both lists are set before the click, so the port opens with the chosen rate. Entry 0 is port
    // 1, the only one added. A failed ASSERT_TRUE returns from this helper alone: the test is
    // marked failed but its body goes on.
    void open(int combt) {
        form().setListIndex(QStringLiteral("ComboPort"), 0);
        form().setListIndex(QStringLiteral("Combt"), combt);
        window->Click(QStringLiteral("cmdOpenPort"));
        ASSERT_TRUE(ports.isOpen(1));
    }
    void close() { window->Click(QStringLiteral("cmdClosePort")); }
    FormState& form() { return window->form(); }
    QString text(const char* control) { return form().text(QString::fromLatin1(control)); }
    int index(const char* control) { return form().listIndex(QString::fromLatin1(control)); }
    std::uint32_t fill(const char* control) {
        return form().fillColour(QString::fromLatin1(control));
    }
    // Counts the received-frame marker over the whole monitor text. The number is a running total
    // since the window started, so tests compare it with the sum of replies so far, not with the
    // last press.
    int receivedLines() { return form().text(QStringLiteral("txtMonitor")).count("接收: "); }

    // Presses a button and lets the reply come back and be handled.
    void press(const char* button) {
        window->Click(QString::fromLatin1(button));
        // One virtual second covers the request, the module's answer and its handling, so the
        // caller can check the window straight after.
        sched.advance(1000);
    }
};

TEST(GroupsWithModule, EveryRegisterReadsBack) {
    ModuleWorld w;
    w.start();
    w.press("Command20");
    EXPECT_EQ(w.text("fhGPRSaddr"), QStringLiteral("7"));
    w.press("Command7");
    EXPECT_EQ(w.text("bt"), QStringLiteral("9600"));
    w.press("Command55");
    EXPECT_EQ(w.text("usart_PS"), QStringLiteral("NONE"));
    w.press("Command65");
    EXPECT_EQ(w.text("usart_stop"), QStringLiteral("1.0"));
    w.press("Command2");
    // The offset is kept in tenths of a degree, so a register value of -5 is shown as -0.5.
    EXPECT_EQ(w.text("just1"), QStringLiteral("-0.5"));
    w.press("Command12");
    EXPECT_EQ(w.text("zhsj"), QStringLiteral("3"));
    w.press("Command26");
    EXPECT_EQ(w.text("SNEDTIME"), QStringLiteral("0"));
    w.press("Command11");
    EXPECT_EQ(w.text("LEDMS"), QStringLiteral("模式2"));
    w.press("Command29");
    // The expected number is taken from the model instead of being written out here, so the test
    // holds whatever ID the module has.
    EXPECT_EQ(w.text("random_ID"),
              QString::number(*w.model.ReadRegister(reg::kRandomId, w.sched.now())));
    w.press("Command9");
    EXPECT_EQ(w.text("sensor_TYPE"), QStringLiteral("SHT30"));
    w.press("Command15");
    EXPECT_EQ(w.fill("LEDEN"), 0x000000FFu);
    w.press("Command30");
    EXPECT_EQ(w.fill("autosenden"), 0x00000000u);
    w.press("Command28");
    EXPECT_EQ(w.text("protocol"), QStringLiteral("协议2"));

    w.press("Command8");
    // The cast reads the 16 register bits as signed, so that a temperature below zero compares
    // correctly: 0xFFF6 becomes -10, which is -1.0 once divided by ten.
    const auto now = std::int16_t(*w.model.ReadRegister(reg::kTemperature, w.sched.now()));
    // The tolerance of 0.35 used below allows for three steps of a tenth (0.3) between the read
    // and this look at the model, and fails at four (0.4).
    const double shown = w.text("CH1").toDouble();
    // The module's temperature walks a tenth at each update; it was read a moment ago.
    EXPECT_NEAR(shown, now / 10.0, 0.35) << w.text("CH1").toStdString();
    // Fourteen buttons were pressed, and each read must have brought exactly one reply.
    EXPECT_EQ(w.receivedLines(), 14);
    EXPECT_TRUE(w.dialogs.shown.empty());
}

TEST(GroupsWithModule, SensorFailureShowsError) {
    ModuleWorld w;
    w.model.Faults().sensorError = true;
    w.start();
    w.press("Command8");
    EXPECT_EQ(w.text("CH1"), QStringLiteral("错误"));
}

// One row of a write test: setup fills the form, the set button sends the value, the read button
// fetches it again, and shown picks out what the window displays for comparison with expected. The
// read button is null in the table whose test never reads.
struct WriteCase {
    const char* what;
    std::function<void(FormState&)> setup;
    const char* set;
    const char* read;
    std::function<QString(ModuleWorld&)> shown;
    QString expected;
};

// The returned function runs after this call has ended, so it captures by copy. Only the pointers
// are copied, not the characters, which is enough for string literals because they live as long as
// the program.
std::function<void(FormState&)> Typed(const char* box, const char* text) {
    return [=](FormState& f) { f.UserTyped(QString::fromLatin1(box), QString::fromUtf8(text)); };
}
std::function<void(FormState&)> Picked(const char* list, int index) {
    return [=](FormState& f) { f.UserPicked(QString::fromLatin1(list), index); };
}
std::function<QString(ModuleWorld&)> TextOf(const char* control) {
    return [=](ModuleWorld& w) { return w.text(control); };
}
// Gives the colour in hexadecimal without leading zeros, so a lit lamp (0x000000FF) compares as
// "ff" and a dark one as "0".
std::function<QString(ModuleWorld&)> FillOf(const char* control) {
    return [=](ModuleWorld& w) { return QString::number(w.fill(control), 16); };
}
// For buttons that carry their value themselves, such as on and off, and so need nothing entered
// in the form.
const std::function<void(FormState&)> kNothing = [](FormState&) {};

TEST(GroupsWithModule, EveryWritableRegisterIsSetAndReadBack) {
    // The offset rows cover both ends, -12.8 and 12.7 (-128 and 127 tenths), and a value finer
    // than a tenth: 1.25 must come back as 1.2. The baud and parity rows can be read back over the
    // unchanged line because the module uses new line settings only after a restart.
    const WriteCase cases[] = {
        {"baud", Picked("bt", 6), "Command6", "Command7", TextOf("bt"), "19200"},
        {"parity", Picked("usart_PS", 2), "Command60", "Command55", TextOf("usart_PS"), "EVEN"},
        {"stop", Picked("usart_stop", 1), "Command64", "Command65", TextOf("usart_stop"), "2.0"},
        {"offset", Typed("just1", "-12.8"), "Command3", "Command2", TextOf("just1"), "-12.8"},
        {"offset", Typed("just1", "12.7"), "Command3", "Command2", TextOf("just1"), "12.7"},
        {"offset", Typed("just1", "1.25"), "Command3", "Command2", TextOf("just1"), "1.2"},
        {"update", Typed("zhsj", "300"), "Command16", "Command12", TextOf("zhsj"), "300"},
        {"update", Typed("zhsj", "9"), "Command16", "Command12", TextOf("zhsj"), "9"},
        {"interval", Typed("SNEDTIME", "600"), "Command27", "Command26", TextOf("SNEDTIME"), "600"},
        {"interval", Typed("SNEDTIME", "32767"), "Command27", "Command26", TextOf("SNEDTIME"),
         "32767"},
        {"flash", Picked("LEDMS", 0), "Command10", "Command11", TextOf("LEDMS"), "关闭"},
        {"sensor", Picked("sensor_TYPE", 3), "Command17", "Command9", TextOf("sensor_TYPE"),
         "SHT40"},
        {"led off", kNothing, "Command14", "Command15", FillOf("LEDEN"), "0"},
        {"led on", kNothing, "Command13", "Command15", FillOf("LEDEN"), "ff"},
        {"auto on", kNothing, "Command32", "Command30", FillOf("autosenden"), "ff"},
        {"auto off", kNothing, "Command31", "Command30", FillOf("autosenden"), "0"},
        {"protocol", Picked("protocol", 0), "Command25", "Command28", TextOf("protocol"), "协议1"},
    };
    // Each row gets its own world, so a value written by one cannot influence the next and the
    // reply counts start at zero.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleWorld w;
        w.start();
        c.setup(w.form());
        w.press(c.set);
        EXPECT_EQ(w.receivedLines(), 1);  // the echo
        w.press(c.read);
        EXPECT_EQ(c.shown(w), c.expected);
        // The box may already hold the expected text from setup; this second reply proves that the
        // read itself was answered.
        EXPECT_EQ(w.receivedLines(), 2);
        EXPECT_TRUE(w.dialogs.shown.empty());
    }
}

// The module's echo confirms the value: what shows that register shows it at once, as a read
// would (a light, a normalised number), and a write that met no echo leaves it as it was.
TEST(GroupsWithModule, AConfirmedWriteShowsTheValueWithoutARead) {
    // These rows show something other than what was entered: "0300" must turn into "300", "1.25"
    // into "1.2", and the lamps have no entry at all. A changed display can therefore only come
    // from the confirmed write.
    const WriteCase cases[] = {
        {"offset", Typed("just1", "1.25"), "Command3", nullptr, TextOf("just1"), "1.2"},
        {"update", Typed("zhsj", "0300"), "Command16", nullptr, TextOf("zhsj"), "300"},
        {"led off", kNothing, "Command14", nullptr, FillOf("LEDEN"), "0"},
        {"led on", kNothing, "Command13", nullptr, FillOf("LEDEN"), "ff"},
        {"auto on", kNothing, "Command32", nullptr, FillOf("autosenden"), "ff"},
        {"auto off", kNothing, "Command31", nullptr, FillOf("autosenden"), "0"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleWorld w;
        w.start();
        c.setup(w.form());
        // Silent module: nothing confirmed, nothing changes.
        w.model.Faults().silent = true;
        // Taken after setup, so it holds the raw entry, for example "0300". The unanswered write
        // must leave exactly that, neither normalised nor blanked.
        const QString before = c.shown(w);
        w.press(c.set);
        EXPECT_EQ(c.shown(w), before);
        w.model.Faults().silent = false;
        w.press(c.set);
        EXPECT_EQ(c.shown(w), c.expected);
        // The total covers both presses: the silent attempt adds nothing.
        EXPECT_EQ(w.receivedLines(), 1);  // the echo alone, no read
    }
}

// An accepted communication reset puts the module's station, rate, parity and stop bits back
// to the factory's at once: the groups show those, not what was read before.
TEST(GroupsWithModule, AcceptedResetShowsTheFactoryLineSettings) {
    ModuleWorld w;
    w.start();
    // These four entries are made only in the form; no set button is pressed, so the module keeps
    // its own settings. They differ from the factory values, so the checks below fail if the reset
    // leaves any of them standing.
    w.form().UserPicked(QStringLiteral("bt"), 7);
    w.form().UserPicked(QStringLiteral("usart_PS"), 2);
    w.form().UserPicked(QStringLiteral("usart_stop"), 1);
    w.form().UserTyped(QStringLiteral("fhGPRSaddr"), QStringLiteral("12"));
    w.ports.powerCycle(1);
    // Half a second after power-up is well inside the two seconds in which the module accepts the
    // reset.
    w.sched.advance(500);
    w.press("Command61");
    ASSERT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("复位成功")});
    EXPECT_EQ(w.text("fhGPRSaddr"), QString::number(w.model.Address()));
    EXPECT_EQ(w.index("bt"), 5);  // 9600
    EXPECT_EQ(w.index("usart_PS"), 0);
    EXPECT_EQ(w.index("usart_stop"), 0);
}

TEST(GroupsWithModule, NewStationAddressAnswersOnceTheTargetFollows) {
    ModuleWorld w;
    w.start();
    // fhGPRSaddr holds the address to be written to the module, while Slaveaddr holds the station
    // that requests are sent to. Writing the first does not change the second.
    w.form().UserTyped(QStringLiteral("fhGPRSaddr"), QStringLiteral("12"));
    w.press("Command21");
    EXPECT_EQ(w.model.Address(), 12);
    w.press("Command20");  // still to 7: nobody answers
    // A read without an answer leaves a single space in the box, not an empty string and not the
    // former value.
    EXPECT_EQ(w.text("fhGPRSaddr"), QStringLiteral(" "));
    w.form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("12"));
    w.press("Command20");
    EXPECT_EQ(w.text("fhGPRSaddr"), QStringLiteral("12"));
    w.form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("0"));  // broadcast
    // The module also answers a read sent to address 0, so the value appears although its own
    // address is 12.
    w.press("Command12");
    EXPECT_EQ(w.text("zhsj"), QStringLiteral("3"));
}

TEST(GroupsWithModule, ResetIsAcceptedWithinTwoSecondsOfPowerUp) {
    ModuleConfig config = DeskModule();
    config.line.parity = ModuleParity::Even;
    ModuleWorld w(config);
    // Lets the first power-up window of two seconds pass, so that only the power cycle below can
    // make the reset acceptable.
    w.sched.advance(5000);
    w.start();
    w.form().setListIndex(QStringLiteral("Parity"), 2);  // even, as the module runs
    // The port is closed and opened again so that it runs with the parity just picked; the module,
    // set to even, could not understand the window otherwise.
    w.close();
    w.open(kCombt9600);

    w.ports.powerCycle(1);
    w.sched.advance(1500);
    w.press("Command61");
    EXPECT_EQ(w.dialogs.texts(), QStringList{QStringLiteral("复位成功")});
    EXPECT_EQ(w.model.Address(), 1);
    EXPECT_EQ(w.model.Line().parity, ModuleParity::None);

    // Back at 9600 8N1, address 1: the module answers the window set so.
    w.form().setListIndex(QStringLiteral("Parity"), 0);
    w.close();
    w.open(kCombt9600);
    w.form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("1"));
    w.press("Command20");
    EXPECT_EQ(w.text("fhGPRSaddr"), QStringLiteral("1"));
}

TEST(GroupsWithModule, ResetIsRefusedLaterAndShowsNoBox) {
    ModuleWorld w;
    w.start();
    w.ports.powerCycle(1);
    // Half a second past the two-second limit, so the module must refuse.
    w.sched.advance(2500);
    w.press("Command61");
    EXPECT_TRUE(w.dialogs.shown.empty());
    EXPECT_EQ(w.model.Address(), 7);
    // The refusal as a Modbus exception: station 07, function 06 with its top bit set (0x06 + 0x80
    // = 0x86), and code 03.
    EXPECT_TRUE(w.form().text(QStringLiteral("txtMonitor")).contains(QStringLiteral("07 86 03")));
}

TEST(GroupsWithModule, RestartBringsStoredLineSettingsIntoForce) {
    ModuleWorld w;
    w.start();
    w.form().UserPicked(QStringLiteral("bt"), 6);  // 19200, stored for the next start
    w.press("Command6");
    w.press("Command8");
    EXPECT_NE(w.text("CH1"), QStringLiteral(" "));  // still at 9600 until the restart

    w.press("Command38");
    // The three replies are the echo of the baud write, the temperature read and the echo of the
    // restart.
    EXPECT_EQ(w.receivedLines(), 3);  // the restart's echo leaves at the old speed
    w.press("Command8");
    // The module now runs at 19200 while the port is still at 9600, so the read gets no reply: the
    // box goes blank and the count stays at 3.
    EXPECT_EQ(w.text("CH1"), QStringLiteral(" "));
    EXPECT_EQ(w.receivedLines(), 3);

    w.close();
    w.open(kCombt19200);
    w.press("Command8");
    EXPECT_NE(w.text("CH1"), QStringLiteral(" "));
    EXPECT_EQ(w.receivedLines(), 4);
}

}  // namespace
}  // namespace tqm::testing

namespace tqm::testing {
namespace {

// Runs once for each RealLine, which supplies the module's turnaround time, the adapter's latency
// and whether the adapter echoes what is sent.
class GroupsOnTheRealLine : public ::testing::TestWithParam<RealLine> {};

// 读取 and 设置 of the offset through the window's request cycle, behind adapters technicians
// have and with modules that take their time: every read answered with the module's value,
// and no 设置 of a module gone silent ever shows an answer.
TEST_P(GroupsOnTheRealLine, EveryReadIsAnsweredAndNoSettingSucceedsWithoutTheModule) {
    const RealLine& line = GetParam();
    ModuleConfig c = DeskModule();
    c.turnaroundMs = line.turnaroundMs;
    ModuleWorld w(c);
    AdapterModel a;
    a.latencyMs = line.latencyMs;
    a.echo = line.echo;
    w.ports.setAdapter(1, a);
    w.start();
    // Waits 2500 ms where the world's own press waits 1000, to leave room for slow modules and
    // adapters and for a request that ends unanswered.
    const auto press = [&](const char* button) {
        w.window->Click(QString::fromLatin1(button));
        w.sched.advance(2500);
    };
    press("Command2");
    EXPECT_EQ(w.text("just1"), "-0.5");
    EXPECT_EQ(w.receivedLines(), 1);
    w.form().UserTyped(QStringLiteral("just1"), QStringLiteral("1.5"));
    press("Command3");
    // Looks into the model directly: 1.5 must have arrived as 15 tenths, whatever the window
    // displays.
    EXPECT_EQ(*w.model.ReadRegister(reg::kOffset, w.sched.now()), 15);
    EXPECT_EQ(w.receivedLines(), 2) << "the module's answer, never its echo beside it";
    press("Command2");
    EXPECT_EQ(w.text("just1"), "1.5");

    w.model.Faults().silent = true;
    w.form().UserTyped(QStringLiteral("just1"), QStringLiteral("2.5"));
    press("Command3");
    // Still the three replies from before. On an echoing adapter the window's own frame comes back
    // even though the module is silent, and it must not be counted as a confirmation.
    EXPECT_EQ(w.receivedLines(), 3) << "its echo is no answer";
    // The failed write must be reported exactly once; on a mismatch the last 80 characters of the
    // monitor are printed.
    EXPECT_EQ(w.form().text(QStringLiteral("txtMonitor")).count(QStringLiteral("无应答")), 1)
        << w.form().text(QStringLiteral("txtMonitor")).right(80).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, GroupsOnTheRealLine, ::testing::ValuesIn(AllRealLines()),
                         RealLineName);

}  // namespace
}  // namespace tqm::testing
