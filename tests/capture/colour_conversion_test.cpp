// The colour conversions against the matrices' own definitions: each primary, white and black
// comes out within one step of the exact studio-range value, and the planes come in the order
// Y, Cb, Cr. The show's colours all have green equal to blue, so only pure primaries can tell a
// conversion that mixes up green and blue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/capture/colour_conversion.h"

namespace {

struct Matrix {
    const char* name;
    double kr, kb;  // the luma weights of red and blue
};
constexpr Matrix kBt601{"BT.601", 0.299, 0.114};
constexpr Matrix kBt709{"BT.709", 0.2126, 0.0722};

struct Studio {
    double y, cb, cr;
};

// Studio range: luma 16..235, chroma 16..240 about 128.
Studio Exact(const Matrix& m, uint32_t rgb) {
    const double r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    const double luma = m.kr * r + (1 - m.kr - m.kb) * g + m.kb * b;
    return {16 + 219 * luma / 255, 128 + 224 * (b - luma) / (2 * (1 - m.kb)) / 255,
            128 + 224 * (r - luma) / (2 * (1 - m.kr)) / 255};
}

struct Colour {
    const char* name;
    uint32_t rgb;
};
constexpr Colour kColours[] = {
    {"red", 0xFF0000}, {"green", 0x00FF00}, {"blue", 0x0000FF}, {"white", 0xFFFFFF}, {"black", 0x000000},
};

void ExpectNear(const Matrix& m, const Colour& c, int y, int cb, int cr) {
    const Studio exact = Exact(m, c.rgb);
    EXPECT_LE(std::fabs(y - exact.y), 1.0) << m.name << " " << c.name << " Y " << y << ", exactly " << exact.y;
    EXPECT_LE(std::fabs(cb - exact.cb), 1.0) << m.name << " " << c.name << " Cb " << cb << ", exactly " << exact.cb;
    EXPECT_LE(std::fabs(cr - exact.cr), 1.0) << m.name << " " << c.name << " Cr " << cr << ", exactly " << exact.cr;
}

constexpr size_t kCount = std::size(kColours);

TEST(ColourConversion, Yuv444Bt601GivesEachColourItsStudioValues) {
    uint32_t pixels[kCount];
    for (size_t i = 0; i < kCount; ++i) pixels[i] = kColours[i].rgb;
    std::vector<uint8_t> planes(kCount * 3);
    ToYuv444Bt601(pixels, kCount, planes.data());
    for (size_t i = 0; i < kCount; ++i)
        ExpectNear(kBt601, kColours[i], planes[i], planes[kCount + i], planes[2 * kCount + i]);
}

// One 2 x 2 block of each colour, side by side: a 10 x 2 picture.
TEST(ColourConversion, Yuv420Bt709GivesEachBlockItsStudioValues) {
    constexpr int kWidth = 2 * kCount, kHeight = 2;
    uint32_t pixels[kWidth * kHeight];
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = kColours[x / 2].rgb;
    std::vector<uint8_t> planes(kWidth * kHeight * 3 / 2);
    ToYuv420Bt709(pixels, kWidth, kHeight, planes.data());
    const uint8_t* cb = planes.data() + kWidth * kHeight;
    const uint8_t* cr = cb + kCount;
    for (size_t i = 0; i < kCount; ++i)
        for (int corner = 0; corner < 4; ++corner)
            ExpectNear(kBt709, kColours[i], planes[(corner / 2) * kWidth + 2 * i + corner % 2], cb[i], cr[i]);
}

// The ends of the range and the greys are exact: no grey picks up a tint.
TEST(ColourConversion, GreysKeepTheirChromaAtTheMiddle) {
    constexpr uint32_t kGreys[] = {0x000000, 0x282828, 0x808080, 0xFFFFFF};
    for (const uint32_t grey : kGreys) {
        const double level = grey & 0xFF;
        const int luma = static_cast<int>(std::lround(16 + 219 * level / 255));
        uint8_t planes444[3];
        ToYuv444Bt601(&grey, 1, planes444);
        EXPECT_EQ(planes444[0], luma) << std::hex << grey;
        EXPECT_EQ(planes444[1], 128) << std::hex << grey;
        EXPECT_EQ(planes444[2], 128) << std::hex << grey;
        const uint32_t block[4] = {grey, grey, grey, grey};
        uint8_t planes420[6];
        ToYuv420Bt709(block, 2, 2, planes420);
        EXPECT_EQ(planes420[0], luma) << std::hex << grey;
        EXPECT_EQ(planes420[4], 128) << std::hex << grey;
        EXPECT_EQ(planes420[5], 128) << std::hex << grey;
    }
}

// A block of mixed colours keeps each pixel's luma and shares the chroma of their mean.
TEST(ColourConversion, Yuv420ChromaIsTheBlocksMeanColour) {
    const uint32_t block[4] = {0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000};
    uint8_t planes[6];
    ToYuv420Bt709(block, 2, 2, planes);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::fabs(planes[i] - Exact(kBt709, block[i]).y), 1.0) << "pixel " << i << ": " << int{planes[i]};
    const Studio mean = Exact(kBt709, 0x800080);  // red and blue, half each
    EXPECT_LE(std::fabs(planes[4] - mean.cb), 1.0) << int{planes[4]};
    EXPECT_LE(std::fabs(planes[5] - mean.cr), 1.0) << int{planes[5]};
}

}  // namespace
