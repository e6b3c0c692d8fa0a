// The field decay: how one bright entry spreads, how the carry trails across rows, the depth's
// truncation, and the exact region the sweep reads and writes; every version the build has
// (portable, and the vector ones this processor runs) alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "tests/visual/visual_state.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

namespace {

constexpr int kSweptRows = 404;
constexpr int kSweptColumns = 644;

using Entries = std::map<std::pair<int, int>, uint16_t>;  // (row, column) -> glow

// Every non-zero glow entry of the field.
Entries LitEntries() {
    Entries lit;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x)
            if (GlowField[y][x] != 0) lit[{y, x}] = GlowField[y][x];
    return lit;
}

struct SpreadCase {
    const char* name;
    int y, x;  // where 500 sits among zeros
    Entries after;
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

// An entry of 500 among zeros, inside the sweep and away from a row's ends.
SpreadCase Around(const char* name, int y, int x) {
    return {name, y, x,
            {{{y - 1, x - 1}, 100}, {{y - 1, x}, 105}, {{y - 1, x + 1}, 5},
             {{y, x - 1}, 100}, {{y, x}, 105}, {{y, x + 1}, 5}}};
}

class GlowSpreadTest : public VisualTest, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(GlowSpreadTest, SpreadsUpLeftAndTrailsRight) {
    const SpreadCase& c = GetParam();
    const PassVariants variants = FieldDecayVariants();
    for (int v = 0; v < variants.count; ++v) {
        FillFields(0, 0);
        GlowField[c.y][c.x] = 500;
        variants.list[v].run();
        EXPECT_EQ(LitEntries(), c.after) << variants.list[v].name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FieldDecay, GlowSpreadTest,
    ::testing::Values(
        SpreadCase{"Inside", 200, 300,
                   {{{199, 299}, 100}, {{199, 300}, 105}, {{199, 301}, 5},
                    {{200, 299}, 100}, {{200, 300}, 105}, {{200, 301}, 5}}},
        // The carry leaves the end of a row and arrives at the start of the next one.
        SpreadCase{"LastSweptColumn", 200, 643,
                   {{{199, 642}, 100}, {{199, 643}, 105}, {{200, 0}, 5},
                    {{200, 642}, 100}, {{200, 643}, 105}, {{201, 0}, 5}}},
        // Column 644 is read, not written.
        SpreadCase{"ColumnBeyond", 200, 644,
                   {{{199, 643}, 100}, {{200, 0}, 5}, {{200, 643}, 100}, {{200, 644}, 500}, {{201, 0}, 5}}},
        // Row 404 likewise.
        SpreadCase{"RowBeyond", 404, 300, {{{403, 299}, 100}, {{403, 300}, 105}, {{403, 301}, 5}, {{404, 300}, 500}}},
        // Nothing beyond the row and column that are read takes part.
        SpreadCase{"OutsideTheSweep", 405, 645, {{{405, 645}, 500}}},
        SpreadCase{"Corner", 0, 0, {{{0, 0}, 100}, {{0, 1}, 5}}},
        // Where the work goes in blocks of columns and groups of rows, dark stretches are left
        // alone: the light, and the carry trailing from it, must still reach across.
        Around("CarryIntoTheNextBlock", 200, 302), Around("LastColumnOfABlock", 200, 303),
        Around("FirstColumnOfABlock", 200, 304), Around("FirstBlock", 100, 7), Around("SecondBlock", 100, 8),
        Around("FirstRowOfAGroup", 16, 300), Around("LastRowOfAGroup", 15, 300),
        Around("FirstRowOfAnEightGroup", 8, 300), Around("LastRowOfTheLastFullGroup", 399, 300),
        Around("IntoThePartialGroup", 400, 300)),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A dim entry of 8 just before a block of columns: 8 / 5 is 1 either side, and the carry it
// leaves, 1 / 4, is 0; the block after must still take it.
TEST_F(VisualTest, DimEntryBeforeADarkStretchStillFades) {
    const PassVariants variants = FieldDecayVariants();
    const Entries after = {{{199, 302}, 1}, {{199, 303}, 1}, {{200, 302}, 1}, {{200, 303}, 1}};
    for (int v = 0; v < variants.count; ++v) {
        FillFields(0, 0);
        GlowField[200][303] = 8;
        variants.list[v].run();
        EXPECT_EQ(LitEntries(), after) << variants.list[v].name;
    }
}

TEST_F(VisualTest, EmptyGlowStaysEmpty) {
    const PassVariants variants = FieldDecayVariants();
    for (int v = 0; v < variants.count; ++v) {
        variants.list[v].run();
        EXPECT_TRUE(LitEntries().empty()) << variants.list[v].name;
    }
}

TEST_F(VisualTest, FullGlowFitsSixteenBitsAfterTheSweep) {
    const PassVariants variants = FieldDecayVariants();
    for (int v = 0; v < variants.count; ++v) {
        FillFields(65535, 0);
        variants.list[v].run();
        uint16_t brightest = 0;
        for (int y = 0; y < kSweptRows; ++y)
            for (int x = 0; x < kSweptColumns; ++x)
                if (GlowField[y][x] > brightest) brightest = GlowField[y][x];
        // The carry climbs to 13,796 and the results to 262,140 + 13,796 over five; a sum kept in
        // 16 bits would come out far lower.
        EXPECT_EQ(brightest, 55187) << variants.list[v].name;
        EXPECT_EQ(GlowField[0][0], 52428) << variants.list[v].name;  // no carry yet
        EXPECT_EQ(GlowField[kSweptRows][0], 65535) << variants.list[v].name;
        EXPECT_EQ(GlowField[0][kSweptColumns], 65535) << variants.list[v].name;
    }
}

// Every block summing to 19 (4 everywhere, 7 where row and column are both even) holds a
// carry of 1 as it is, 19 + 1 = 20, and a carry of 0 as it is too: where the carry entering a
// stretch of such blocks is unknown, no look a few entries back settles it, and only following
// the chain from where it is known does. A first block summing to 20 starts a carry of 1.
class UnsettledCarryTest : public VisualTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnsettledCarryTest, CarryIsFollowedFromWhereItIsKnown) {
    const bool carryOfOne = GetParam();
    const auto fill = [&] {
        for (int y = 0; y < kFieldHeight; ++y)
            for (int x = 0; x < kFieldWidth; ++x) GlowField[y][x] = (y % 2 == 0 && x % 2 == 0) ? 7 : 4;
        if (carryOfOne) GlowField[0][1] = 5;
    };
    const PassVariants variants = FieldDecayVariants();
    fill();
    variants.list[0].run();
    static uint16_t portable[kFieldHeight][kFieldWidth];
    std::memcpy(portable, GlowField, sizeof GlowField);
    // With a carry of 1 the blocks give (1 + 19) / 5 = 4, with 0 they give 3.
    EXPECT_EQ(portable[200][300], carryOfOne ? 4 : 3);
    for (int v = 1; v < variants.count; ++v) {
        fill();
        variants.list[v].run();
        EXPECT_EQ(std::memcmp(portable, GlowField, sizeof GlowField), 0) << variants.list[v].name;
    }
}

INSTANTIATE_TEST_SUITE_P(FieldDecay, UnsettledCarryTest, ::testing::Bool(),
                         [](const auto& testCase) { return testCase.param ? "CarryOfOne" : "NoCarry"; });

struct DepthCase {
    int16_t everywhere;
    int16_t swept;  // four of them over five, truncated toward zero
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.everywhere << " -> " << c.swept; }

class DepthFadeTest : public VisualTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthFadeTest, FadesTheSweptRegionOnly) {
    const DepthCase c = GetParam();
    const PassVariants variants = FieldDecayVariants();
    for (int v = 0; v < variants.count; ++v) {
        FillFields(0, c.everywhere);
        variants.list[v].run();
        int wrong = 0;
        for (int y = 0; y < kFieldHeight; ++y)
            for (int x = 0; x < kFieldWidth; ++x) {
                const bool swept = y < kSweptRows && x < kSweptColumns;
                if (DepthField[y][x] != (swept ? c.swept : c.everywhere)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << variants.list[v].name << ": depth " << c.everywhere << " -> " << DepthField[0][0];
    }
}

INSTANTIATE_TEST_SUITE_P(FieldDecay, DepthFadeTest,
                         ::testing::Values(DepthCase{-1, 0}, DepthCase{-2, -1}, DepthCase{-3, -2}, DepthCase{3, 2},
                                           DepthCase{32767, 26213}, DepthCase{-32768, -26214}));

TEST_F(VisualTest, DepthReadsLastFramesBlock) {
    // Each result comes from its block as it was before the sweep, not from results just written.
    const PassVariants variants = FieldDecayVariants();
    for (int v = 0; v < variants.count; ++v) {
        FillFields(0, 0);
        DepthField[10][10] = -100;
        DepthField[11][11] = 600;
        variants.list[v].run();
        SCOPED_TRACE(variants.list[v].name);
        EXPECT_EQ(DepthField[9][9], -20);
        EXPECT_EQ(DepthField[10][10], 100);  // (-100 + 600) / 5
        EXPECT_EQ(DepthField[10][9], -20);
        EXPECT_EQ(DepthField[11][11], 120);
        EXPECT_EQ(DepthField[11][10], 120);
        EXPECT_EQ(DepthField[10][11], 120);
        EXPECT_EQ(DepthField[9][10], -20);
    }
}

// A depth at the first column of a vector reaches back into the vector before through its right
// neighbours alone; the rest of that vector is 0 and must not be left as it is.
TEST_F(VisualTest, DepthReachesBackAcrossVectors) {
    const PassVariants variants = FieldDecayVariants();
    for (int v = 0; v < variants.count; ++v) {
        FillFields(0, 0);
        DepthField[20][32] = -500;
        variants.list[v].run();
        int others = 0;
        for (int y = 0; y < kFieldHeight; ++y)
            for (int x = 0; x < kFieldWidth; ++x) {
                const bool reached = (y == 19 || y == 20) && (x == 31 || x == 32);
                if (DepthField[y][x] != (reached ? -100 : 0)) ++others;
            }
        EXPECT_EQ(others, 0) << variants.list[v].name;
    }
}

// The vector versions' division of a depth sum by five, against the plain one, over every sum
// four entries can make: blocks at even rows and columns share no entry, so each is set to sum
// to the next value, round after round until every sum has been made.
TEST_F(VisualTest, DepthVersionsDivideEverySumAlike) {
    const PassVariants variants = FieldDecayVariants();
    if (variants.count < 2) GTEST_SKIP() << "this build has no vector version of the decay";
    constexpr int kLowestSum = 4 * -32768;
    constexpr int kHighestSum = 4 * 32767;
    constexpr int kBlocksPerRound = (kSweptRows / 2) * (kSweptColumns / 2);
    static int16_t portable[kFieldHeight][kFieldWidth];
    for (int first = kLowestSum; first <= kHighestSum; first += kBlocksPerRound) {
        const auto fill = [&] {
            int sum = first;
            for (int y = 0; y < kSweptRows; y += 2)
                for (int x = 0; x < kSweptColumns; x += 2, ++sum) {
                    const int made = sum <= kHighestSum ? sum : kHighestSum;
                    // Four entries within one of each other, adding up to it.
                    const int quarter = made >= 0 ? made / 4 : -((-made + 3) / 4);
                    const int rest = made - 4 * quarter;
                    DepthField[y][x] = static_cast<int16_t>(quarter + (rest > 0));
                    DepthField[y][x + 1] = static_cast<int16_t>(quarter + (rest > 1));
                    DepthField[y + 1][x] = static_cast<int16_t>(quarter + (rest > 2));
                    DepthField[y + 1][x + 1] = static_cast<int16_t>(quarter);
                }
        };
        fill();
        variants.list[0].run();
        std::memcpy(portable, DepthField, sizeof DepthField);
        for (int v = 1; v < variants.count; ++v) {
            fill();
            variants.list[v].run();
            ASSERT_EQ(std::memcmp(portable, DepthField, sizeof DepthField), 0)
                << variants.list[v].name << ", sums from " << first;
        }
    }
}

}  // namespace
