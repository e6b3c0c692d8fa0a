// The composite: layering by depth, the level and clamping of each channel, and the pixel
// layout, over the whole frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "state/shared_state.h"
#include "tests/visual/visual_state.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

namespace {

struct CompositeCase {
    uint16_t glow;
    int16_t depth;
    uint8_t picture;
    uint32_t red;
    uint32_t cyan;  // green and blue
};

constexpr uint32_t Pixel(uint32_t red, uint32_t cyan) { return red << 16 | cyan << 8 | cyan; }

void PrintTo(const CompositeCase& c, std::ostream* os) {
    *os << "glow " << c.glow << ", depth " << c.depth << ", picture " << int{c.picture};
}

class CompositeTest : public VisualTest, public ::testing::WithParamInterface<CompositeCase> {};

// Every version the build has (portable, and the vector ones this processor runs) alike.
TEST_P(CompositeTest, GivesThePixelEverywhere) {
    const CompositeCase c = GetParam();
    FillFields(c.glow, c.depth);
    for (auto& row : BackgroundImage)
        for (auto& picture : row) picture = c.picture;
    const PassVariants variants = CompositeVariants();
    for (int v = 0; v < variants.count; ++v) {
        for (auto& row : FrameBuffer)
            for (auto& pixel : row) pixel = 0xDEADBEEF;

        variants.list[v].run();

        const uint32_t expected = Pixel(c.red, c.cyan);
        int wrong = 0;
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
                if (FrameBuffer[y][x] != expected) ++wrong;
        EXPECT_EQ(wrong, 0) << variants.list[v].name << ": pixel (0,0) is 0x" << std::hex << FrameBuffer[0][0]
                            << ", expected 0x" << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layering, CompositeTest,
    ::testing::Values(
        CompositeCase{0, 0, 0, 34, 51},          // nothing stamped over black
        CompositeCase{0, 0, 127, 161, 178},      // nothing stamped over the brightest picture
        CompositeCase{40, -1, 5, 28, 45},        // far spiral, dimmed, through a dark picture
        CompositeCase{40, -1, 9, 43, 60},        // far spiral hidden by the picture
        CompositeCase{200, -1, 8, 191, 208},     // 8 is still dark enough
        CompositeCase{33, 0, 100, 67, 84},       // near glow over 32 hides the picture
        CompositeCase{32, 0, 100, 166, 183},     // glow 32 keeps it
        CompositeCase{221, 0, 0, 255, 255},      // clamped from 222 on
        CompositeCase{220, 0, 0, 254, 255},      // cyan alone clamps
        CompositeCase{221, 7, 50, 255, 255},     // positive depth is near too
        CompositeCase{0, -1, 8, 0, 17},          // dimming below zero clamps red to 0
        CompositeCase{65535, -1, 8, 255, 255},   // a big far glow still shows through the dark
        CompositeCase{65535, -1, 9, 43, 60},     // and is still hidden by the picture
        CompositeCase{65535, 32767, 127, 255, 255},
        CompositeCase{100, -32768, 0, 83, 100}));

TEST_F(VisualTest, CompositeKeepsChannelOrder) {
    Composite();
    EXPECT_EQ(FrameBuffer[0][0], 0x00223333u);  // red 34, green 51, blue 51
}

TEST_F(VisualTest, CompositeTakesEachPixelFromItsOwnPlaceAndIgnoresTheMargin) {
    // The margin holds what would light any pixel reading it.
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = kFrameWidth; x < kFieldWidth; ++x) GlowField[y][x] = 65535;
    for (int y = kFrameHeight; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) GlowField[y][x] = 65535;
    struct Spot {
        int y, x;
        uint16_t glow;
        int16_t depth;
        uint8_t picture;
        uint32_t pixel;
    };
    const Spot spots[] = {
        {0, 0, 33, 0, 100, Pixel(67, 84)},
        {0, kFrameWidth - 1, 0, 0, 127, Pixel(161, 178)},
        {kFrameHeight - 1, 0, 40, -1, 5, Pixel(28, 45)},
        {kFrameHeight - 1, kFrameWidth - 1, 0, -1, 8, Pixel(0, 17)},
        {123, 456, 220, 0, 0, Pixel(254, 255)},
    };
    for (const Spot& spot : spots) {
        GlowField[spot.y][spot.x] = spot.glow;
        DepthField[spot.y][spot.x] = spot.depth;
        BackgroundImage[spot.y][spot.x] = spot.picture;
    }

    const PassVariants variants = CompositeVariants();
    for (int v = 0; v < variants.count; ++v) {
        variants.list[v].run();

        for (const Spot& spot : spots) {
            EXPECT_EQ(FrameBuffer[spot.y][spot.x], spot.pixel)
                << variants.list[v].name << " at row " << spot.y << ", column " << spot.x;
            FrameBuffer[spot.y][spot.x] = Pixel(34, 51);
        }
        int others = 0;
        for (auto& row : FrameBuffer)
            for (const uint32_t pixel : row)
                if (pixel != Pixel(34, 51)) ++others;
        EXPECT_EQ(others, 0) << variants.list[v].name;
    }
}

// The vector versions against the portable loop on every glow up to 1,023 (and the widest
// ones), over each picture value and on both sides of the screen plane.
TEST_F(VisualTest, VectorVersionsGiveThePortablePixelsForEveryInput) {
    const uint16_t wide[] = {1024, 4095, 32767, 32768, 65535};
    const int16_t depths[] = {-32768, -1, 0, 1, 32767};
    std::vector<uint16_t> glows;
    for (int glow = 0; glow < 1024; ++glow) glows.push_back(static_cast<uint16_t>(glow));
    glows.insert(glows.end(), std::begin(wide), std::end(wide));

    // Lay the combinations out over as many frames as they need, one pixel each.
    const size_t combinations = glows.size() * std::size(depths) * 128;
    const PassVariants variants = CompositeVariants();
    if (variants.count < 2) GTEST_SKIP() << "this build has no vector version of the composite";
    static uint32_t portable[kFrameHeight][kFrameWidth];
    for (size_t first = 0; first < combinations; first += kFrameHeight * kFrameWidth) {
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x) {
                const size_t n = (first + static_cast<size_t>(y) * kFrameWidth + static_cast<size_t>(x)) % combinations;
                BackgroundImage[y][x] = static_cast<uint8_t>(n % 128);
                DepthField[y][x] = depths[n / 128 % std::size(depths)];
                GlowField[y][x] = glows[n / 128 / std::size(depths)];
            }
        variants.list[0].run();
        std::memcpy(portable, FrameBuffer, sizeof FrameBuffer);
        for (int v = 1; v < variants.count; ++v) {
            std::memset(FrameBuffer, 0, sizeof FrameBuffer);
            variants.list[v].run();
            EXPECT_EQ(std::memcmp(portable, FrameBuffer, sizeof FrameBuffer), 0) << variants.list[v].name;
        }
    }
}

}  // namespace
