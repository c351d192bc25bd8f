// The status line's words for each outcome of the window's requests and for the port, against a
// simulated module in virtual time.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "mainwindow/main_window_logic.h"
#include "sim/model/line_model.h"
#include "sim/model/module_model.h"
#include "support/desk_module.h"
#include "support/simulated_world.h"
#include "window/status_line.h"

namespace tqm::testing {
namespace {

struct StatusWorld : SimulatedWorld {
    explicit StatusWorld(const ModuleConfig& config = DeskModule()) : model(config, 0) {
        // Arrivals told as QSerialPort tells them in the tool, not found by the poll.
        ports.setNotifying(true);
        ports.addPort(1);
        ports.attach(1, model);
        main = std::make_unique<MainWindowLogic>(platform);
        main->window().Load();
        form().setListIndex(QStringLiteral("ComboPort"), 0);
        form().setListIndex(QStringLiteral("Combt"), 5);  // 9600
        main->window().Click(QStringLiteral("cmdOpenPort"));
        form().UserTyped(QStringLiteral("Slaveaddr"), QStringLiteral("7"));
    }
    ~StatusWorld() { main->window().Unload(); }
    FormState& form() { return main->form(); }
    const StatusLine& status() { return main->status(); }
    void press(const char* button) {
        main->window().Click(QString::fromLatin1(button));
        sched.advance(1500);
    }

    ModuleModel model;
    std::unique_ptr<MainWindowLogic> main;
};

TEST(StatusLine, SaysEachOutcomeInWords) {
    struct Case {
        const char* what;
        std::function<void(StatusWorld&)> setup;
        const char* button;
        QString said;
    };
    const Case cases[] = {
        {"read", [](StatusWorld&) {}, "Command8", "地址 7 读 temperature: 读取成功"},
        {"write",
         [](StatusWorld& w) { w.form().UserTyped(QStringLiteral("zhsj"), QStringLiteral("30")); },
         "Command16", "地址 7 写 update-time: 设置成功"},
        {"at restart", [](StatusWorld& w) { w.form().UserPicked(QStringLiteral("bt"), 6); },
         "Command6", "地址 7 写 baud-rate: 设置成功, 重启后生效"},
        {"parity", [](StatusWorld& w) { w.form().UserPicked(QStringLiteral("usart_PS"), 1); },
         "Command60", "地址 7 写 parity: 设置成功, 重启后生效"},
        {"stop bits", [](StatusWorld& w) { w.form().UserPicked(QStringLiteral("usart_stop"), 1); },
         "Command64", "地址 7 写 stop-bits: 设置成功, 重启后生效"},
        {"silent", [](StatusWorld& w) { w.model.Faults().silent = true; }, "Command8",
         "地址 7 读 temperature: 无应答 (1.0 s)"},
        {"reset late", [](StatusWorld& w) { w.sched.advance(3000); }, "Command61",
         "地址 7 写 reset: 模块拒绝: 非法数据值 — 复位只在模块上电后 2 s 内有效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StatusWorld w;
        EXPECT_EQ(w.status().outcome(), QString());
        c.setup(w);
        int changes = 0;
        w.main->status().Changed.connect([&] { ++changes; });
        w.press(c.button);
        EXPECT_EQ(w.status().outcome(), c.said);
        EXPECT_GE(changes, 1);
    }
}

TEST(StatusLine, NamesThePortAndItsSettingsWhileOpen) {
    StatusWorld w;
    EXPECT_EQ(w.status().port(), QStringLiteral("COM1  9600 8N1"));
    w.main->window().Click(QStringLiteral("cmdClosePort"));
    EXPECT_EQ(w.status().port(), QStringLiteral("串口未打开"));
    w.form().setListIndex(QStringLiteral("Combt"), 6);
    w.form().setListIndex(QStringLiteral("Parity"), 2);
    w.form().setListIndex(QStringLiteral("StopBit"), 1);
    w.main->window().Click(QStringLiteral("cmdOpenPort"));
    EXPECT_EQ(w.status().port(), QStringLiteral("COM1  19200 8E2"));
}

// What the line has shown of the station: its turnaround once it has answered (from the
// request's end to the answer's first byte: the module's own time, the 3.5 characters of silence
// it waits for and the first character, 4.7 ms at 9600 baud), the adapter's holding back of the
// bytes and the echo, through a line that has them.
TEST(StatusLine, SaysWhatTheLineHasShownOfTheStation) {
    struct Case {
        std::uint32_t turnaroundMs;
        std::uint32_t latencyMs;
        bool echo;
    } const cases[] = {{5, 0, false}, {60, 0, false}, {30, 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turnaroundMs);
        ModuleConfig config = DeskModule();
        config.turnaroundMs = c.turnaroundMs;
        StatusWorld w(config);
        EXPECT_EQ(w.status().learned(), QString()) << "nothing is known before an answer";
        AdapterModel adapter;
        adapter.latencyMs = c.latencyMs;
        adapter.echo = c.echo;
        w.ports.setAdapter(1, adapter);
        w.press("Command2");
        w.press("Command2");
        const QString learned = w.status().learned();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^地址 7: 应答 ([0-9.]+) ms")).match(learned);
        ASSERT_TRUE(m.hasMatch()) << learned.toStdString();
        const double ms = m.captured(1).toDouble();
        EXPECT_GE(ms, c.turnaroundMs + 4.5) << learned.toStdString();
        // A latency timer delays the first byte by up to its own time.
        EXPECT_LE(ms, c.turnaroundMs + 5.0 + c.latencyMs) << learned.toStdString();
        EXPECT_EQ(learned.contains(QStringLiteral("适配器延迟")), c.latencyMs > 0)
            << learned.toStdString();
        EXPECT_EQ(learned.contains(QStringLiteral("回显已滤除")), c.echo) << learned.toStdString();
    }
}

TEST(StatusLine, ADetectionScanSaysNothingThere) {
    StatusWorld w;
    w.main->window().Click(QStringLiteral("cmdClosePort"));
    w.main->window().Click(QStringLiteral("Command1"));
    ASSERT_TRUE(w.main->requests().scanning());
    w.sched.advanceUntil([&] { return !w.main->requests().scanning(); }, 600000);
    EXPECT_EQ(w.status().outcome(), QString());
}

}  // namespace
}  // namespace tqm::testing
