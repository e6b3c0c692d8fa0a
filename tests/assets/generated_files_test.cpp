// The files the generators wrote: the picture's exact BMP layout and tones, the icon's layout,
// and the digests the loaders expect of them.
#include <gtest/gtest.h>

#include "assets/asset_digests.h"
#include "assets/background.h"
#include "assets/digest.h"
#include "audio/load_song.h"
#include "tests/assets/generated_file.h"

namespace {

struct Field {
    size_t offset;
    int size;  // bytes
    uint32_t value;
    const char* name;
};

void ExpectFields(const std::vector<unsigned char>& bytes, std::initializer_list<Field> fields) {
    for (const Field& field : fields)
        EXPECT_EQ(LittleEndianAt(bytes, field.offset, field.size), field.value) << field.name << " at " << field.offset;
}

}  // namespace

TEST(GeneratedPicture, HasTheExactBmpHeaderAndAGreyRamp) {
    const std::vector<unsigned char> bmp = ReadGeneratedFile("background.bmp");
    ASSERT_EQ(bmp.size(), kBackgroundFileBytes);
    ExpectFields(bmp, {
                          {0, 2, 'B' | 'M' << 8, "signature"},
                          {2, 4, 257078, "file size"},
                          {6, 4, 0, "reserved"},
                          {10, 4, 1078, "pixel data offset"},
                          {14, 4, 40, "info header size"},
                          {18, 4, 640, "width"},
                          {22, 4, 400, "height"},
                          {26, 2, 1, "planes"},
                          {28, 2, 8, "bits per pixel"},
                          {30, 4, 0, "compression"},
                          {34, 4, 0, "image size"},
                          {38, 4, 3779, "horizontal resolution"},
                          {42, 4, 3779, "vertical resolution"},
                          {46, 4, 0, "colours used"},
                          {50, 4, 0, "important colours"},
                      });
    for (uint32_t i = 0; i < 256; ++i) {
        const size_t entry = 54 + 4 * i;
        EXPECT_EQ(LittleEndianAt(bmp, entry, 4), i | i << 8 | i << 16) << "palette entry " << i;
    }
}

// Under the show's composite a file value of 17 or less lets the far half of the spiral through;
// the picture needs wide dark areas for that and bright forms for the spiral to pass behind.
TEST(GeneratedPicture, IsMostlyDarkSkyWithBrightForms) {
    const std::vector<unsigned char> bmp = ReadGeneratedFile("background.bmp");
    ASSERT_EQ(bmp.size(), kBackgroundFileBytes);
    int dark = 0;
    int bright = 0;
    int darkInTopHalf = 0;
    for (size_t row = 0; row < 400; ++row) {
        for (size_t x = 0; x < 640; ++x) {
            const unsigned char value = bmp[kBackgroundPixelOffset + row * 640 + x];
            dark += value <= 17 ? 1 : 0;
            bright += value >= 100 ? 1 : 0;
            darkInTopHalf += (value <= 17 && row >= 200) ? 1 : 0;  // rows are stored bottom first
        }
    }
    const int pixels = 640 * 400;
    EXPECT_GT(dark, pixels / 2);
    EXPECT_GT(darkInTopHalf, pixels / 2 * 4 / 5);
    EXPECT_GT(bright, pixels / 10);
}

TEST(GeneratedIcon, IsOne32By32ImageOf16ColoursIn744Bytes) {
    const std::vector<unsigned char> ico = ReadGeneratedFile("icon.ico");
    ASSERT_EQ(ico.size(), 6u + 16u + 744u);
    ExpectFields(ico, {
                          {0, 2, 0, "reserved"},
                          {2, 2, 1, "type: icon"},
                          {4, 2, 1, "image count"},
                          {6, 1, 32, "width"},
                          {7, 1, 32, "height"},
                          {8, 1, 16, "colour count"},
                          {9, 1, 0, "reserved"},
                          {10, 2, 1, "planes"},
                          {12, 2, 4, "bits per pixel"},
                          {14, 4, 744, "image bytes"},
                          {18, 4, 22, "image offset"},
                          {22, 4, 40, "info header size"},
                          {26, 4, 32, "image width"},
                          {30, 4, 64, "image height: colours and mask"},
                          {34, 2, 1, "image planes"},
                          {36, 2, 4, "image bits per pixel"},
                          {38, 4, 0, "compression"},
                      });
    // The corners are cut away (mask bit set, colour 0); the middle is drawn.
    const size_t colours = 22 + 40 + 16 * 4;
    const size_t mask = colours + 32 * 16;
    const auto transparent = [&](int x, int y) { return (ico[mask + (31 - y) * 4 + x / 8] >> (7 - x % 8)) & 1; };
    const auto colour = [&](int x, int y) { return (ico[colours + (31 - y) * 16 + x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF; };
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
        EXPECT_TRUE(transparent(x, y)) << x << "," << y;
        EXPECT_EQ(colour(x, y), 0) << x << "," << y;
    }
    EXPECT_FALSE(transparent(16, 16));
}

// The committed digests catch a generator that stopped being deterministic.
TEST(GeneratedFiles, MatchTheCommittedDigests) {
    const std::vector<unsigned char> bmp = ReadGeneratedFile("background.bmp");
    ASSERT_EQ(bmp.size(), kBackgroundFileBytes);
    EXPECT_EQ(AssetDigest(bmp.data(), bmp.size()), kBackgroundDigest);

    const std::vector<unsigned char> song = ReadGeneratedFile("song.raw");
    ASSERT_EQ(song.size(), 2u * kSongLength);
    EXPECT_EQ(AssetDigest(song.data(), song.size()), kSongDigest);

    // The executable's icon (group 141), which the larger desktop icons beside it leave as it
    // was: its digest is the test's own, since the program does not check the icon.
    constexpr uint32_t kIconDigest = 0xac4ecf76;
    const std::vector<unsigned char> ico = ReadGeneratedFile("icon.ico");
    EXPECT_EQ(AssetDigest(ico.data(), ico.size()), kIconDigest);
}
