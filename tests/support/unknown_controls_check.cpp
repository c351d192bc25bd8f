// Linked into every test program: a control name that no form holds, met anywhere while the
// tests ran (a misspelling in the code or a table, which the form reports instead of skipping),
// fails the program.
#include <gtest/gtest.h>

#include "window/form_state.h"

namespace {

class UnknownControlsCheck : public ::testing::Environment {
  public:
    void TearDown() override {
        const QStringList names = tqm::UnknownControlNames();
        EXPECT_TRUE(names.isEmpty())
            << "no control is named: " << names.join(QStringLiteral(", ")).toStdString();
    }
};

const auto* const kCheck = ::testing::AddGlobalTestEnvironment(new UnknownControlsCheck);

}  // namespace
