// The fuzz harnesses on the committed corpora, tests/fuzz/corpus/<target>: the seeds, and every
// input that once made a fuzz target fail (kept there under a name that says what it found), so
// a fault found by fuzzing stays fixed in the ordinary test suite.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "tests/fuzz/harness/cli_args_harness.h"
#include "tests/fuzz/harness/command_text_harness.h"
#include "tests/fuzz/harness/hex_text_harness.h"
#include "tests/fuzz/harness/module_model_harness.h"
#include "tests/fuzz/harness/profile_text_harness.h"
#include "tests/fuzz/harness/record_import_harness.h"
#include "tests/fuzz/harness/reply_path_harness.h"

namespace tqm::testing {
namespace {

using Harness = std::string (*)(const std::uint8_t*, std::size_t);

struct Target {
    const char* name;
    Harness run;
};

const Target kTargets[] = {
    {"hex_text", &fuzz::RunHexText},           {"reply_path", &fuzz::RunReplyPath},
    {"command_text", &fuzz::RunCommandTexts},  {"module_model", &fuzz::RunModuleModel},
    {"cli_args", &fuzz::RunCliArgs},           {"profile_text", &fuzz::RunProfileText},
    {"record_import", &fuzz::RunRecordImport},
};

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, EveryCorpusInputPasses) {
    const Target& t = GetParam();
    const QDir dir(QStringLiteral(TQM8LK_FUZZ_DIR "/corpus/") + QString::fromLatin1(t.name));
    const QFileInfoList inputs = dir.entryInfoList(QDir::Files, QDir::Name);
    ASSERT_FALSE(inputs.isEmpty()) << "no corpus for " << t.name;
    for (const QFileInfo& f : inputs) {
        QFile file(f.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.filePath().toStdString();
        const QByteArray data = file.readAll();
        const std::string finding = t.run(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                          std::size_t(data.size()));
        EXPECT_EQ(finding, "") << f.filePath().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tqm::testing
