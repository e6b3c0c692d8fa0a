// The desktop icon: the PNG that the icon generator writes through libpng shows, pixel for pixel,
// the executable's .ico (the same colours on the tile, transparent where the corners are cut),
// and the generator says so when it cannot write its files.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/assets/generated_file.h"

namespace {

constexpr int kIconSize = 32;  // pixels

struct Pixel {
    int red, green, blue, alpha;
};

// The .ico's one image: a 40-byte header, 16 palette entries (blue, green, red, 0), 4-bit rows
// bottom first, then the 1-bit mask rows (set: transparent).
std::vector<Pixel> DecodeIco(const std::vector<unsigned char>& ico) {
    const size_t palette = 6 + 16 + 40;
    const size_t colours = palette + 16 * 4;
    const size_t mask = colours + kIconSize * kIconSize / 2;
    std::vector<Pixel> pixels;
    for (int y = 0; y < kIconSize; ++y) {
        const int stored = kIconSize - 1 - y;
        for (int x = 0; x < kIconSize; ++x) {
            const int index = (ico.at(colours + stored * 16 + x / 2) >> (x % 2 == 0 ? 4 : 0)) & 0xF;
            const bool transparent = (ico.at(mask + stored * 4 + x / 8) >> (7 - x % 8)) & 1;
            const unsigned char* entry = &ico.at(palette + 4 * index);
            pixels.push_back({entry[2], entry[1], entry[0], transparent ? 0 : 255});
        }
    }
    return pixels;
}

std::vector<Pixel> DecodePng(const std::vector<unsigned char>& bytes, png_uint_32* width, png_uint_32* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "not a PNG libpng reads: " << image.message;
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << "the PNG's pixels did not decode: " << image.message;
        return {};
    }
    *width = image.width;
    *height = image.height;
    std::vector<Pixel> pixels;
    for (size_t at = 0; at + 3 < rgba.size(); at += 4) pixels.push_back({rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]});
    return pixels;
}

int StatusOf(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(DesktopIcon, IsA32By32PngOfTheExecutablesIcon) {
    const std::vector<unsigned char> ico = ReadGeneratedFile("icon.ico");
    const std::vector<unsigned char> png = ReadGeneratedFile("icon.png");
    ASSERT_EQ(ico.size(), 766u);
    ASSERT_FALSE(png.empty());
    png_uint_32 width = 0, height = 0;
    const std::vector<Pixel> fromPng = DecodePng(png, &width, &height);
    ASSERT_EQ(width, 32u);
    ASSERT_EQ(height, 32u);
    const std::vector<Pixel> fromIco = DecodeIco(ico);
    int opaque = 0, transparent = 0;
    for (int i = 0; i < kIconSize * kIconSize; ++i) {
        const Pixel& want = fromIco[i];
        const Pixel& got = fromPng[i];
        const int x = i % kIconSize, y = i / kIconSize;
        ASSERT_EQ(got.alpha, want.alpha) << "at " << x << "," << y;
        if (want.alpha == 0) {
            ++transparent;
            continue;
        }
        ++opaque;
        EXPECT_EQ(got.red, want.red) << "at " << x << "," << y;
        EXPECT_EQ(got.green, want.green) << "at " << x << "," << y;
        EXPECT_EQ(got.blue, want.blue) << "at " << x << "," << y;
    }
    // Both kinds of pixel were compared: the cut corners and the drawn tile.
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaque, kIconSize * kIconSize / 2);
}

TEST(DesktopIcon, GeneratorReportsWhatItCannotWrite) {
    const std::string generator = QZ_ICON_GENERATOR;
    const std::string scratch = ::testing::TempDir();
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"--help", 0},
        {"", 2},
        {scratch + "/only.ico", 2},
        {scratch + "/a.ico " + scratch + "/a.png extra", 2},
        {scratch + "/no/such/folder/b.ico " + scratch + "/b.png", 1},
        {scratch + "/c.ico " + scratch + "/no/such/folder/c.png", 1},
        {scratch + "/d.ico /dev/full", 1},  // opens, then every write fails
        {scratch + "/e.ico " + scratch + "/e.png", 0},
    };
    for (const auto& test : cases) EXPECT_EQ(StatusOf(generator + " " + test.arguments), test.status) << test.arguments;
}
