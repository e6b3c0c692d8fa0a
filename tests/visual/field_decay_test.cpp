// The field decay: how one bright entry spreads, how the carry trails across rows, the depth's
// truncation, and the exact region the sweep reads and writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>

#include "tests/visual/visual_state.h"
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

class GlowSpreadTest : public VisualTest, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(GlowSpreadTest, SpreadsUpLeftAndTrailsRight) {
    const SpreadCase& c = GetParam();
    GlowField[c.y][c.x] = 500;
    FieldDecay();
    EXPECT_EQ(LitEntries(), c.after);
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
        SpreadCase{"Corner", 0, 0, {{{0, 0}, 100}, {{0, 1}, 5}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(VisualTest, EmptyGlowStaysEmpty) {
    FieldDecay();
    EXPECT_TRUE(LitEntries().empty());
}

TEST_F(VisualTest, FullGlowFitsSixteenBitsAfterTheSweep) {
    FillFields(65535, 0);
    FieldDecay();
    uint16_t brightest = 0;
    for (int y = 0; y < kSweptRows; ++y)
        for (int x = 0; x < kSweptColumns; ++x)
            if (GlowField[y][x] > brightest) brightest = GlowField[y][x];
    // The carry climbs to 13,796 and the results to 262,140 + 13,796 over five; a sum kept in
    // 16 bits would come out far lower.
    EXPECT_EQ(brightest, 55187);
    EXPECT_EQ(GlowField[0][0], 52428);  // no carry yet
    EXPECT_EQ(GlowField[kSweptRows][0], 65535);
    EXPECT_EQ(GlowField[0][kSweptColumns], 65535);
}

struct DepthCase {
    int16_t everywhere;
    int16_t swept;  // four of them over five, truncated toward zero
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.everywhere << " -> " << c.swept; }

class DepthFadeTest : public VisualTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthFadeTest, FadesTheSweptRegionOnly) {
    const DepthCase c = GetParam();
    FillFields(0, c.everywhere);
    FieldDecay();
    int wrong = 0;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            const bool swept = y < kSweptRows && x < kSweptColumns;
            if (DepthField[y][x] != (swept ? c.swept : c.everywhere)) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "depth " << c.everywhere << " -> " << DepthField[0][0];
}

INSTANTIATE_TEST_SUITE_P(FieldDecay, DepthFadeTest,
                         ::testing::Values(DepthCase{-1, 0}, DepthCase{-2, -1}, DepthCase{-3, -2}, DepthCase{3, 2},
                                           DepthCase{32767, 26213}, DepthCase{-32768, -26214}));

TEST_F(VisualTest, DepthReadsLastFramesBlock) {
    // Each result comes from its block as it was before the sweep, not from results just written.
    DepthField[10][10] = -100;
    DepthField[11][11] = 600;
    FieldDecay();
    EXPECT_EQ(DepthField[9][9], -20);
    EXPECT_EQ(DepthField[10][10], 100);  // (-100 + 600) / 5
    EXPECT_EQ(DepthField[10][9], -20);
    EXPECT_EQ(DepthField[11][11], 120);
    EXPECT_EQ(DepthField[11][10], 120);
    EXPECT_EQ(DepthField[10][11], 120);
    EXPECT_EQ(DepthField[9][10], -20);
}

}  // namespace
