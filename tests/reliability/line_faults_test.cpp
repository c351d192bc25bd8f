// The main window against tqm8lk-sim on a pseudo-terminal with the simulator's fault switches:
// noise, bad CRCs, split replies, slow bytes, silence, a failed sensor, and a module sending on
// its own while it is asked. Whatever the line does, the temperature box shows only what a whole
// answer of the module carried, every byte that reached the tool is logged once and in order,
// and the tool stays usable.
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
// Whether the reads get their answers.
enum class Answered {
    Every,  // every read shows the temperature its answer carried
    None,   // no read gets one: the box keeps its blank
};

struct FaultCase {
    const char* name;
    QStringList options;
    Made made;
    Answered answered;
    // Longest time from a click to the reply's handling, bounded generously.
    int settleMs;
    // Quiet time after each read before the next, so that a read's reply does not meet the
    // noise that trails the reply before it.
    int pauseMs;
};

// clang-format off
const FaultCase kCases[] = {
    {"clean line", {}, Made::OnePiece, Answered::Every, 1500, 200},
    // Noise 700 ms after each reply: shown as it came; the replies stand.
    {"noise between replies", {"--noise-after", "FF 00 FF", "--noise-gap", "700"},
     Made::ValidPieces, Answered::Every, 2000, 1200},
    // Noise in front of the reply, in its burst: cut off, and the reply behind it stands.
    {"noise before each reply", {"--noise-before", "FF 00"}, Made::ValidPieces, Answered::Every,
     1500, 200},
    {"bad CRC", {"--bad-crc"}, Made::OnePiece, Answered::None, 1500, 200},
    // The second half 80 ms after the first: well within the time-out, one answer.
    {"reply split, joined", {"--split", "3", "--split-gap", "80"}, Made::Pairs, Answered::Every,
     1500, 200},
    // 1.5 s apart: the time-out (1 s) comes first, and the second half answers nothing.
    {"reply split, halves apart", {"--split", "3", "--split-gap", "1500"}, Made::Pairs,
     Answered::None, 3000, 200},
    // 40 ms between bytes: still one answer.
    {"slow bytes", {"--slow-bytes", "40"}, Made::OnePiece, Answered::Every, 2000, 200},
    {"silence", {"--silent"}, Made::OnePiece, Answered::None, 1500, 200},
    {"sensor error", {"--sensor-error"}, Made::OnePiece, Answered::Every, 1500, 200},
    {"auto-send beside the reads", {"--auto-send", "1"}, Made::ValidPieces, Answered::Every, 1500,
     200},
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
        tool.click("Command8");
        // An answer is waited for; otherwise the bounded time a reply would take passes.
        if (c.answered == Answered::None)
            QTest::qWait(c.settleMs);
        else
            // Whether it came in time is checked below.
            (void)QTest::qWaitFor([&] { return tool.box("CH1")->text() != QStringLiteral(" "); },
                                  c.settleMs * 2);
        QTest::qWait(c.pauseMs);
    }
    // Whatever is still on its way.
    QTest::qWait(c.settleMs);

    const std::vector<Bytes> pieces = tool.sim().sent();
    const std::vector<Bytes> frames = FramesOf(pieces, c.made);
    const std::vector<Bytes> logged = tool.logged();
    const std::string story = "\nmodule sent:" + Describe(pieces) + "\nlogged:" + Describe(logged) +
                              "\nsimulator:\n" + tool.sim().output().toStdString();

    EXPECT_EQ(tool.sentLines(), kReads);
    EXPECT_TRUE(tool.dialogs.shown.empty()) << tool.dialogs.texts().join('|').toStdString();
    // Every byte the module sent is shown once, in order; a whole frame among them is one the
    // module sent.
    Bytes sentBytes;
    for (const Bytes& p : pieces)
        sentBytes.insert(sentBytes.end(), p.begin(), p.end());
    Bytes loggedBytes;
    for (const Bytes& f : logged) {
        loggedBytes.insert(loggedBytes.end(), f.begin(), f.end());
        if (fuzz::CrcValid(f)) {
            EXPECT_NE(std::find(frames.begin(), frames.end(), f), frames.end())
                << fuzz::Str(f) << " was not sent by the module" << story;
        }
    }
    EXPECT_EQ(fuzz::Str(loggedBytes), fuzz::Str(sentBytes)) << story;
    // The box never showed a value that no whole frame of the module carried: each read
    // blanks it, and its answer fills it.
    QStringList allowed{QString(), QStringLiteral(" ")};
    for (const Bytes& f : frames)
        if (fuzz::CrcValid(f) && f.size() == 7)
            allowed << TemperatureOf(f);
    for (const QString& shown : tool.temperatureShown())
        EXPECT_TRUE(allowed.contains(shown))
            << "CH1 showed \"" << shown.toStdString() << "\"" << story;
    if (c.answered == Answered::Every) {
        // One value a read: frames the module sends by itself go to the trend, not the box.
        const auto values = std::count_if(
            tool.temperatureShown().begin(), tool.temperatureShown().end(),
            [](const QString& t) { return !t.isEmpty() && t != QStringLiteral(" "); });
        EXPECT_EQ(values, kReads) << story;
        EXPECT_NE(tool.box("CH1")->text(), QStringLiteral(" ")) << story;
    } else {
        EXPECT_EQ(tool.box("CH1")->text(), QStringLiteral(" ")) << story;
    }

    // A sensor that cannot be read is told apart from a temperature.
    if (c.options.contains(QStringLiteral("--sensor-error"))) {
        EXPECT_EQ(tool.box("CH1")->text(), QStringLiteral("错误"));
    }

    // Still at the technician's command.
    tool.click("cmdClosePort");
    EXPECT_TRUE(tool.panelClosed());
    EXPECT_FALSE(tool.backend().isOpen(1));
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
