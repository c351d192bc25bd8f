// tqm8lk-cli survey on simulated lines in virtual time: what it says before, the table, the JSON
// lines and its exit codes.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "tests/cli/cli_world.h"

namespace tqm::testing {
namespace {

ModuleConfig At(std::uint8_t address, std::uint32_t seed) {
    ModuleConfig c;
    c.address = address;
    c.seed = seed;
    return c;
}

struct SurveyWorld : CliWorld {
    SurveyWorld() {
        ports.addPort(1);
        joined(1, At(1, 10));
        joined(1, At(12, 20));
        joined(1, At(12, 21));
    }
};

TEST(CliSurvey, SaysHowLongFirstThenPrintsTheTable) {
    SurveyWorld w;
    ASSERT_EQ(w.run({"survey", "COM1", "--baud", "9600"}), kExitOk) << w.err.toStdString();
    // Six settings at 9600 (three parities, one or two stop bits).
    EXPECT_TRUE(
        w.err.startsWith("survey: 6 settings to try, at most 0.2 s; then at most 8.5 s "
                         "(at 9600 8N1) to sweep addresses 1 ... 247"))
        << w.err.toStdString();
    EXPECT_TRUE(w.err.contains("survey: something answered at 9600 8N1; sweeping, at most 8.5 s"))
        << w.err.toStdString();
    const QStringList lines = w.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << w.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("address  settings     id     sensor   temperature  verdict"));
    EXPECT_TRUE(lines[1].startsWith("1        9600 8N1     ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("DS18B20  ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("module          6 reads, all valid")) << lines[1].toStdString();
    EXPECT_TRUE(
        lines[2].startsWith("12       9600 8N1     -      -        -            shared "
                            "address  3 reads: 3 failed the CRC"))
        << lines[2].toStdString();
}

TEST(CliSurvey, JsonLinesOneRowEach) {
    SurveyWorld w;
    ASSERT_EQ(w.run({"survey", "COM1", "--baud", "9600", "--parity", "none", "--json"}), kExitOk);
    const QStringList lines = w.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << w.out.toStdString();
    const QJsonObject one = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(one["address"].toInt(), 1);
    EXPECT_EQ(one["baud"].toInt(), 9600);
    EXPECT_EQ(one["parity"].toString(), "none");
    EXPECT_EQ(one["stop"].toInt(), 1);
    EXPECT_EQ(one["sensor"].toString(), "DS18B20");
    EXPECT_TRUE(one["temperature"].isDouble());
    EXPECT_EQ(one["id"].toInt(), w.modules[0]->ReadRegister(0x0021, 0).value());
    EXPECT_EQ(one["verdict"].toString(), "module");
    const QJsonObject shared = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(shared["verdict"].toString(), "shared address");
    EXPECT_EQ(shared["crc_errors"].toInt(), 3);
    EXPECT_FALSE(shared.contains("id"));
}

TEST(CliSurvey, ExitCodes) {
    CliWorld empty;
    empty.ports.addPort(1);
    EXPECT_EQ(empty.run({"survey", "COM1", "--baud", "19200"}), kExitFailed);
    EXPECT_TRUE(empty.err.contains("survey: nothing answered at any setting\n"));
    EXPECT_EQ(empty.lastError(), "tqm8lk-cli: no module found");
    EXPECT_EQ(empty.run({"survey", "COM1", "--turnaround", "5000"}), kExitUsage);
    EXPECT_EQ(empty.lastError(), "tqm8lk-cli: --turnaround: '5000' is not 0 ... 1000 milliseconds");
    EXPECT_EQ(empty.run({"survey", "COM1", "--baud", "300"}), kExitUsage);
    EXPECT_EQ(empty.run({"survey", "COM9"}), kExitPort);
}

}  // namespace
}  // namespace tqm::testing
