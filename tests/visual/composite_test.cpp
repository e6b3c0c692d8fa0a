// The composite: layering by depth, the level and clamping of each channel, and the pixel
// layout, over the whole frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/visual/visual_state.h"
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

TEST_P(CompositeTest, GivesThePixelEverywhere) {
    const CompositeCase c = GetParam();
    FillFields(c.glow, c.depth);
    for (auto& row : BackgroundImage)
        for (auto& picture : row) picture = c.picture;
    for (auto& row : FrameBuffer)
        for (auto& pixel : row) pixel = 0xDEADBEEF;

    Composite();

    const uint32_t expected = Pixel(c.red, c.cyan);
    int wrong = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            if (FrameBuffer[y][x] != expected) ++wrong;
    EXPECT_EQ(wrong, 0) << "pixel (0,0) is 0x" << std::hex << FrameBuffer[0][0] << ", expected 0x" << expected;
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

    Composite();

    for (const Spot& spot : spots) {
        EXPECT_EQ(FrameBuffer[spot.y][spot.x], spot.pixel) << "at row " << spot.y << ", column " << spot.x;
        FrameBuffer[spot.y][spot.x] = Pixel(34, 51);
    }
    int others = 0;
    for (auto& row : FrameBuffer)
        for (const uint32_t pixel : row)
            if (pixel != Pixel(34, 51)) ++others;
    EXPECT_EQ(others, 0);
}

}  // namespace
