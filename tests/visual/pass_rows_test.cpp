// The table of pass versions: which row a QZ_PASSES value chooses on processors that run more or
// fewer rows, that every row that runs here has every pass, and that the passes run the row the
// environment names (ctest runs this once more under QZ_PASSES=portable and under a bad value).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "visual/pass_variants.h"

namespace {

struct ChoiceCase {
    const char* name;
    const char* forced;  // QZ_PASSES, or null when unset
    bool runsHere[kPassRowCount];
    int row;
    ForcedRow forcedRow;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class PassRowChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PassRowChoiceTest, TakesTheNamedRowWhereItRunsAndTheFastestOtherwise) {
    const ChoiceCase& c = GetParam();
    const PassRowChoice choice = ChoosePassRow(c.forced, c.runsHere);
    EXPECT_EQ(choice.row, c.row);
    EXPECT_EQ(choice.forced, c.forcedRow);
}

INSTANTIATE_TEST_SUITE_P(
    PassRows, PassRowChoiceTest,
    ::testing::Values(
        ChoiceCase{"UnsetTakesTheFastest", nullptr, {true, true, true}, kAvx2Row, ForcedRow::kNone},
        ChoiceCase{"UnsetWithoutAvx2", nullptr, {true, true, false}, kSse2Row, ForcedRow::kNone},
        ChoiceCase{"UnsetPortableOnly", nullptr, {true, false, false}, kPortableRow, ForcedRow::kNone},
        ChoiceCase{"EmptyIsUnset", "", {true, true, true}, kAvx2Row, ForcedRow::kNone},
        ChoiceCase{"Portable", "portable", {true, true, true}, kPortableRow, ForcedRow::kFollowed},
        ChoiceCase{"Sse2", "sse2", {true, true, true}, kSse2Row, ForcedRow::kFollowed},
        ChoiceCase{"Avx2", "avx2", {true, true, true}, kAvx2Row, ForcedRow::kFollowed},
        // A row the processor or the build lacks is never taken: the fastest that runs is.
        ChoiceCase{"Avx2WhereItDoesNotRun", "avx2", {true, true, false}, kSse2Row, ForcedRow::kNotRunHere},
        ChoiceCase{"Sse2WhereOnlyPortableRuns", "sse2", {true, false, false}, kPortableRow, ForcedRow::kNotRunHere},
        ChoiceCase{"Sse2WithoutAvx2", "sse2", {true, true, false}, kSse2Row, ForcedRow::kFollowed},
        ChoiceCase{"UnknownName", "avx512", {true, true, true}, kAvx2Row, ForcedRow::kUnknown},
        ChoiceCase{"NamesAreExact", "AVX2", {true, true, true}, kAvx2Row, ForcedRow::kUnknown},
        ChoiceCase{"NoTrailingSpace", "sse2 ", {true, true, false}, kSse2Row, ForcedRow::kUnknown}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PassRows, EveryRowThatRunsHereHasEveryPass) {
    EXPECT_TRUE(PassRowRunsHere(kPortableRow));
    for (int row = 0; row < kPassRowCount; ++row) {
        if (!PassRowRunsHere(row)) continue;
        const PassRow& cells = PassTableRow(row);
        EXPECT_NE(cells.helix, nullptr) << cells.name;
        EXPECT_NE(cells.decay, nullptr) << cells.name;
        EXPECT_NE(cells.composite, nullptr) << cells.name;
    }
    EXPECT_STREQ(PassTableRow(kPortableRow).name, "portable");
    EXPECT_STREQ(PassTableRow(kSse2Row).name, "sse2");
    EXPECT_STREQ(PassTableRow(kAvx2Row).name, "avx2");
}

// The choice made for this process from QZ_PASSES and this processor; nothing in this program
// runs a pass before it, so its first use is here and says why when it cannot follow the variable.
TEST(PassRows, RunningRowIsTheOneTheEnvironmentNames) {
    const char* forced = std::getenv("QZ_PASSES");
    bool runsHere[kPassRowCount];
    for (int row = 0; row < kPassRowCount; ++row) runsHere[row] = PassRowRunsHere(row);
    const PassRowChoice expected = ChoosePassRow(forced, runsHere);

    ::testing::internal::CaptureStderr();
    const PassRow& running = RunningPassRow();
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_STREQ(running.name, PassTableRow(expected.row).name);
    if (expected.forced == ForcedRow::kNone || expected.forced == ForcedRow::kFollowed) {
        EXPECT_EQ(PassRowProblem(), nullptr);
        EXPECT_EQ(said, "");
    } else {
        ASSERT_NE(PassRowProblem(), nullptr);
        const std::string problem = PassRowProblem();
        EXPECT_EQ(problem.rfind("QZ_PASSES=" + std::string(forced), 0), 0u) << problem;
        EXPECT_EQ(said, problem + "; running " + running.name + "\n");
    }
}

}  // namespace
