// The main window against tqm8lk-sim on a pseudo-terminal with the simulator's fault switches:
// noise, bad CRCs, split replies, slow bytes, silence, a failed sensor, and a module sending on
// its own while it is asked. Whatever the line does, the temperature box shows only what the
// module sent, every frame that reached the tool whole is logged, and the tool stays usable.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "tests/fuzz/harness/oracle.h"
#include "tests/reliability/tool_on_pty.h"

namespace tqm::testing {
namespace {

// How the module's frames are made of the pieces the simulator reports.
enum class Made {
    OnePiece,     // every piece is a frame
    ValidPieces,  // frames and noise: the frames are the pieces whose CRC checks
    Pairs,        // every frame went out in two pieces
};
// What must reach the monitor.
enum class Logged {
    Every,             // every frame the module sent, in order, nothing else
    None,              // nothing
    AllButCollisions,  // every frame but those that met another on the line
};

struct FaultCase {
    const char* name;
    QStringList options;
    Made made;
    Logged logged;
    // Longest time from a click to the reply's handling, bounded generously.
    int settleMs;
    // Quiet time after each read before the next, so that a read's reply does not meet the
    // noise that trails the reply before it.
    int pauseMs;
};

// clang-format off
const FaultCase kCases[] = {
    {"clean line", {}, Made::OnePiece, Logged::Every, 1500, 200},
    // Noise 700 ms after each reply: a burst of its own, dropped; the replies stand.
    {"noise between replies", {"--noise-after", "FF 00 FF", "--noise-gap", "700"},
     Made::ValidPieces, Logged::Every, 2000, 1200},
    // Noise in the reply's own burst: one buffer with a bad CRC, dropped whole.
    {"noise before each reply", {"--noise-before", "FF 00"}, Made::ValidPieces, Logged::None,
     1500, 200},
    {"bad CRC", {"--bad-crc"}, Made::OnePiece, Logged::None, 1500, 200},
    // The second half comes 80 ms after the first, well within the 300 ms reply timer.
    {"reply split, joined", {"--split", "3", "--split-gap", "80"}, Made::Pairs, Logged::Every,
     1500, 200},
    // A second apart: each half is taken alone and fails its CRC.
    {"reply split, halves apart", {"--split", "3", "--split-gap", "1000"}, Made::Pairs,
     Logged::None, 2500, 200},
    // 40 ms between bytes: less than the 100 ms that ends a burst.
    {"slow bytes", {"--slow-bytes", "40"}, Made::OnePiece, Logged::Every, 2000, 200},
    {"silence", {"--silent"}, Made::OnePiece, Logged::None, 1500, 200},
    {"sensor error", {"--sensor-error"}, Made::OnePiece, Logged::Every, 1500, 200},
    {"auto-send beside the reads", {"--auto-send", "1"}, Made::ValidPieces,
     Logged::AllButCollisions, 1500, 200},
};
// clang-format on

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr int kReads = 3;

std::vector<Bytes> FramesOf(const std::vector<Bytes>& pieces, Made made) {
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (made == Made::OnePiece) {
            frames.push_back(pieces[i]);
        } else if (made == Made::ValidPieces) {
            if (fuzz::CrcValid(pieces[i]))
                frames.push_back(pieces[i]);
        } else if (i + 1 < pieces.size()) {
            Bytes f = pieces[i];
            f.insert(f.end(), pieces[i + 1].begin(), pieces[i + 1].end());
            frames.push_back(f);
            ++i;
        }
    }
    return frames;
}

std::string Describe(const std::vector<Bytes>& frames) {
    std::string s;
    for (const Bytes& f : frames)
        s += "\n  " + fuzz::Str(f);
    return s;
}

class LineFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LineFaults, OnlyTheModulesValuesAreShownAndEveryWholeFrameIsLogged) {
    const FaultCase& c = GetParam();
    ToolOnPty tool;
    QString error;
    ASSERT_TRUE(tool.startSimulator(c.options, &error)) << error.toStdString();
    tool.window();
    tool.openPort();
    ASSERT_TRUE(tool.panelOpen()) << tool.dialogs.texts().join('|').toStdString();
    tool.type("Slaveaddr", QStringLiteral("1"));

    for (int read = 0; read < kReads; ++read) {
        const std::size_t before = tool.logged().size();
        tool.click("Command8");
        // Replies that are to be logged are waited for; otherwise the bounded time a reply
        // would take passes.
        if (c.logged == Logged::None)
            QTest::qWait(c.settleMs);
        else
            // The count is checked below, whether it came in time or not.
            (void)QTest::qWaitFor([&] { return tool.logged().size() > before; }, c.settleMs * 2);
        QTest::qWait(c.pauseMs);
    }
    // Whatever is still on its way.
    QTest::qWait(c.settleMs);

    const std::vector<Bytes> frames = FramesOf(tool.sim().sent(), c.made);
    const std::vector<Bytes> logged = tool.logged();
    const std::string story = "\nmodule sent:" + Describe(frames) + "\nlogged:" + Describe(logged) +
                              "\nsimulator:\n" + tool.sim().output().toStdString();

    EXPECT_EQ(tool.sentLines(), kReads);
    EXPECT_TRUE(tool.dialogs.shown.empty()) << tool.dialogs.texts().join('|').toStdString();
    // Every logged frame is one the module sent, whole.
    for (const Bytes& f : logged) {
        EXPECT_TRUE(fuzz::CrcValid(f)) << fuzz::Str(f) << story;
        EXPECT_NE(std::find(frames.begin(), frames.end(), f), frames.end())
            << fuzz::Str(f) << " was not sent by the module" << story;
    }
    switch (c.logged) {
        case Logged::Every:
            EXPECT_EQ(logged, frames) << story;
            EXPECT_EQ(int(frames.size()), kReads) << story;
            break;
        case Logged::None:
            EXPECT_TRUE(logged.empty()) << story;
            break;
        case Logged::AllButCollisions:
            // A reply and a frame of the module's own that meet on the line are one buffer
            // with a bad CRC: each read can cost at most those two.
            EXPECT_GE(logged.size() + 2 * kReads, frames.size()) << story;
            EXPECT_GT(frames.size(), std::size_t(kReads)) << story;
            break;
    }
    // The box never showed a value that no logged frame carried: each read blanks it, and
    // each logged frame fills it with its temperature.
    QStringList allowed{QString(), QStringLiteral(" ")};
    for (const Bytes& f : logged)
        allowed << TemperatureOf(f);
    for (const QString& shown : tool.temperatureShown())
        EXPECT_TRUE(allowed.contains(shown))
            << "CH1 showed \"" << shown.toStdString() << "\"" << story;
    if (!logged.empty())
        EXPECT_EQ(tool.box("CH1")->text(), TemperatureOf(logged.back()));
    else
        EXPECT_EQ(tool.box("CH1")->text(), QStringLiteral(" "));

    // A sensor that cannot be read is told apart from a temperature.
    if (c.options.contains(QStringLiteral("--sensor-error"))) {
        EXPECT_EQ(tool.box("CH1")->text(), QStringLiteral("错误"));
    }

    // Still at the technician's command.
    tool.click("cmdClosePort");
    EXPECT_TRUE(tool.panelClosed());
    EXPECT_FALSE(tool.backend().IsOpen(1));
}

INSTANTIATE_TEST_SUITE_P(Simulator, LineFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
}  // namespace tqm::testing
