// The helix pass: the projection and stamp of single points at the edges of their rules, and
// whole passes whose outcome is known in outline (fly-in, arrival, the history's order).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "state/shared_state.h"
#include "tests/visual/visual_state.h"
#include "visual/helix_stamp.h"
#include "visual/surfaces.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kNoStamp = -1;

struct StampCase {
    const char* name;
    double x, y, z;  // turned point, z after the frame's offset
    int row, column;  // kNoStamp: nothing may change
    int16_t depth;
    uint16_t glow;  // from 0
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class StampPointTest : public VisualTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(StampPointTest, StampsExactlyOneEntryOrNone) {
    const StampCase& c = GetParam();
    StampPoint(c.x, c.y, c.z);
    int changed = 0;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x)
            if ((GlowField[y][x] != 0 || DepthField[y][x] != 0) && !(y == c.row && x == c.column)) ++changed;
    EXPECT_EQ(changed, 0) << "entries stamped elsewhere";
    if (c.row != kNoStamp) {
        EXPECT_EQ(GlowField[c.row][c.column], c.glow);
        EXPECT_EQ(DepthField[c.row][c.column], c.depth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HelixPass, StampPointTest,
    ::testing::Values(
        StampCase{"NearAtTheScreenPlane", 0, 0, 0, 200, 320, 0, 221},
        // The glow goes by z itself: just behind the plane is far, though its depth is 0.
        StampCase{"JustBehindThePlane", 0, 0, -0.5, 200, 320, 0, 102},
        StampCase{"Behind", 0, 0, -1234.9, 200, 320, -1234, 102},
        StampCase{"CloseToTheEye", 0, 0, 299.5, 200, 320, 299, 221},
        // The depth keeps the low 16 bits of the truncated z, even beyond 32 bits.
        StampCase{"DepthWrapsPositive", 0, 0, -40000.0, 200, 320, 25536, 102},
        StampCase{"DepthWrapsNegative", 0, 0, -70000.7, 200, 320, -4464, 102},
        StampCase{"DepthBeyond32Bits", 0, 0, -3e9, 200, 320, static_cast<int16_t>(41472), 102},
        StampCase{"DepthFarBeyond32Bits", 0, 0, -1e300, 200, 320, 0, 102},
        // At or beyond the eye nothing is drawn, though these would project onto the centre.
        StampCase{"AtTheEye", 0, 0, 300.0, kNoStamp, kNoStamp, 0, 0},
        StampCase{"JustBeyondTheEye", 0, 0, 300.5, kNoStamp, kNoStamp, 0, 0},
        StampCase{"BehindTheEye", 0, 0, 1000.0, kNoStamp, kNoStamp, 0, 0},
        StampCase{"InfinitelyFarInFront", 0, 0, kInfinity, kNoStamp, kNoStamp, 0, 0},
        StampCase{"NoDepth", 0, 0, kNaN, kNoStamp, kNoStamp, 0, 0},
        StampCase{"InfinitelyFarBehind", 0, 0, -kInfinity, kNoStamp, kNoStamp, 0, 0},
        // Between -1 and 0 truncates to 0 and lands in the first column or row.
        StampCase{"ColumnJustLeftOfZero", -320.5, 0, 0, 200, 0, 0, 221},
        StampCase{"ColumnMinusOne", -321.0, 0, 0, kNoStamp, kNoStamp, 0, 0},
        StampCase{"RowJustAboveZero", 0, -200.5, 0, 0, 320, 0, 221},
        StampCase{"RowMinusOne", 0, -201.0, 0, kNoStamp, kNoStamp, 0, 0},
        StampCase{"LastColumn", 321.9, 0, 0, 200, 641, 0, 221},
        StampCase{"ColumnPastTheLimit", 322.0, 0, 0, kNoStamp, kNoStamp, 0, 0},
        StampCase{"LastRow", 0, 201.5, 0, 401, 320, 0, 221},
        StampCase{"RowPastTheLimit", 0, 202.0, 0, kNoStamp, kNoStamp, 0, 0},
        // A coordinate beyond 32 bits is outside, not wrapped back onto the screen.
        StampCase{"ColumnWrapsPast32Bits", 4294967296.0 + 5 - 320, 0, 0, kNoStamp, kNoStamp, 0, 0},
        StampCase{"RowWrapsPast32Bits", 0, -4294967296.0 + 5 - 200, 0, kNoStamp, kNoStamp, 0, 0},
        StampCase{"HugeColumn", 1e300, 0, -5, kNoStamp, kNoStamp, 0, 0},
        StampCase{"NoColumn", kNaN, 0, -5, kNoStamp, kNoStamp, 0, 0},
        // The perspective is 1 - (0 - z) / (300 - z); 300 / (300 - z) would give 400 and 203.
        StampCase{"PerspectiveFormColumn", 526.3999999999999, 0, -1674.0, 200, 399, -1674, 102},
        StampCase{"PerspectiveFormRow", 0, 19.739999999999906, -1674.0, 202, 320, -1674, 102}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(VisualTest, FarStampHalvesInWideArithmetic) {
    GlowField[200][320] = 65535;
    StampPoint(0, 0, -5);
    EXPECT_EQ(GlowField[200][320], 32869);
    // From 0, far stamps climb toward 204 and stop one short.
    GlowField[200][320] = 0;
    const uint16_t climb[] = {102, 153, 178, 191, 197, 200, 202, 203, 203};
    for (const uint16_t expected : climb) {
        StampPoint(0, 0, -5);
        EXPECT_EQ(GlowField[200][320], expected);
    }
}

TEST_F(VisualTest, NearStampsWrapAtSixteenBits) {
    for (int stamp = 1; stamp <= 296; ++stamp) StampPoint(0, 0, 1);
    EXPECT_EQ(GlowField[200][320], 296 * 221);
    StampPoint(0, 0, 1);
    EXPECT_EQ(GlowField[200][320], 297 * 221 - 65536);
}

// Counts what a whole pass left in the fields.
struct PassOutline {
    int stamped = 0;
    int nearGlow = 0;  // entries whose glow is a multiple of 221 (near stamps from 0)
    int farGlow = 0;   // entries whose glow is on the far climb from 0
    int minRow = kFieldHeight, maxRow = -1, minColumn = kFieldWidth, maxColumn = -1;
    int minDepth = 1 << 20, maxDepth = -(1 << 20);
};

PassOutline OutlineOfFields() {
    PassOutline outline;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            const uint16_t glow = GlowField[y][x];
            if (glow == 0) continue;
            ++outline.stamped;
            if (glow % 221 == 0) ++outline.nearGlow;
            for (const uint16_t step : {102, 153, 178, 191, 197, 200, 202, 203})
                if (glow == step) ++outline.farGlow;
            outline.minRow = std::min(outline.minRow, y);
            outline.maxRow = std::max(outline.maxRow, y);
            outline.minColumn = std::min(outline.minColumn, x);
            outline.maxColumn = std::max(outline.maxColumn, x);
            outline.minDepth = std::min<int>(outline.minDepth, DepthField[y][x]);
            outline.maxDepth = std::max<int>(outline.maxDepth, DepthField[y][x]);
        }
    return outline;
}

TEST_F(VisualTest, SilentFlyInStartsFarBehindTheScreen) {
    // T = 0: depth offset -10,000. Every angle is a quarter turn, so the coil's depth is its
    // x (radius 135.536 when silent) and it lies on its side, a few pixels high.
    HelixPass();
    const PassOutline outline = OutlineOfFields();
    EXPECT_GT(outline.stamped, 100);
    EXPECT_EQ(outline.farGlow, outline.stamped);
    EXPECT_GE(outline.minDepth, -10135);
    EXPECT_LE(outline.maxDepth, -9864);
    EXPECT_GE(outline.minColumn, 300);
    EXPECT_LE(outline.maxColumn, 340);
    EXPECT_GE(outline.minRow, 195);
    EXPECT_LE(outline.maxRow, 205);
}

TEST_F(VisualTest, ArrivedCoilStraddlesTheScreenPlane) {
    // Long after the fly-in the offset stays 0: the coil spans depth about -700..700.
    ElapsedTime = 60000.0;
    HelixPass();
    const PassOutline outline = OutlineOfFields();
    EXPECT_GT(outline.nearGlow, 100);
    EXPECT_GT(outline.farGlow, 100);
    EXPECT_GT(outline.minDepth, -800);
    EXPECT_LT(outline.maxDepth, 300);
}

TEST_F(VisualTest, ExitOffsetPushesTheCoilBack) {
    ElapsedTime = 60000.0;
    ExitDepthOffset = -5000.0;
    HelixPass();
    const PassOutline outline = OutlineOfFields();
    EXPECT_GT(outline.stamped, 100);
    EXPECT_EQ(outline.farGlow, outline.stamped);
    EXPECT_GT(outline.minDepth, -5800);
    EXPECT_LT(outline.maxDepth, -4200);
}

// The pass reads the history from the oldest entry on, wherever the counter stands: the same
// ring turned so that its oldest entry comes first, read from counter 0, must draw the same.
class HistoryOrderTest : public VisualTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(HistoryOrderTest, StartsAtTheOldestEntry) {
    const uint32_t counter = GetParam();
    int16_t ring[kHistoryLength];
    TestNoise noise{7};
    for (int i = 0; i < kHistoryLength; ++i)
        ring[i] = static_cast<int16_t>(static_cast<int>(noise.Next() >> 16) - 32768);
    ElapsedTime = 3000.0;

    for (int i = 0; i < kHistoryLength; ++i) SampleHistory.samples[i].store(ring[i]);
    SampleHistory.writeCounter.store(counter);
    HelixPass();
    static uint16_t glowFromCounter[kFieldHeight][kFieldWidth];
    static int16_t depthFromCounter[kFieldHeight][kFieldWidth];
    std::memcpy(glowFromCounter, GlowField, sizeof GlowField);
    std::memcpy(depthFromCounter, DepthField, sizeof DepthField);

    FillFields(0, 0);
    for (int i = 0; i < kHistoryLength; ++i)
        SampleHistory.samples[i].store(ring[(i + counter) % kHistoryLength]);
    SampleHistory.writeCounter.store(0);
    HelixPass();

    EXPECT_EQ(std::memcmp(glowFromCounter, GlowField, sizeof GlowField), 0);
    EXPECT_EQ(std::memcmp(depthFromCounter, DepthField, sizeof DepthField), 0);
}

INSTANTIATE_TEST_SUITE_P(HelixPass, HistoryOrderTest,
                         ::testing::Values(1u, 5000u, 16383u, 16384u + 77u, 0x80000000u + 9u, 0xFFFFFFFFu,
                                           0xFFFFFFFFu - 8000u));

TEST_F(VisualTest, DepthStepIsTheStoredDouble) {
    // Chosen so that the last point of the coil (silent, at depth 614.3625 along it) lands on
    // the screen at a depth of exactly 5: with a depth step of 0.0375 rather than
    // 0.375 x 0.1 it would land a hair short, at 4.
    ElapsedTime = 2517.0;
    ExitDepthOffset = -660.055007425596;
    HelixPass();
    EXPECT_EQ(DepthField[0][321], 5);
}

TEST_F(VisualTest, HistoryShapesTheCoil) {
    ElapsedTime = 3000.0;
    HelixPass();
    static uint16_t silentGlow[kFieldHeight][kFieldWidth];
    std::memcpy(silentGlow, GlowField, sizeof GlowField);

    FillFields(0, 0);
    SampleHistory.samples[kHistoryLength / 2].store(32767);  // one loud sample in the middle
    HelixPass();
    EXPECT_NE(std::memcmp(silentGlow, GlowField, sizeof GlowField), 0);
}

}  // namespace
