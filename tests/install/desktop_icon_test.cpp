// The desktop icon: the PNG that the icon generator writes through libpng shows, pixel for pixel,
// the executable's .ico (the same colours on the tile, transparent where the corners are cut);
// the larger PNGs are the same design drawn at their sizes, not the 32 px image enlarged; and the
// generator says so when it cannot write its files.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/assets/generated_file.h"

namespace {

constexpr int kIconSize = 32;  // pixels
// How near, in red levels on average, a larger icon brought down to 32 px must lie to the 32
// px one to be the same design.
constexpr double kSameDesignDistance = 12;
// A larger icon drawn afresh differs from the 32 px one enlarged in more than one pixel in this
// many.
constexpr int kLeastRedrawnShare = 20;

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

// The 32 px image as a larger one of `size` px would show it if it were only enlarged: each
// pixel repeated (nearest neighbour).
std::vector<Pixel> Enlarged(const std::vector<Pixel>& small, int size) {
    std::vector<Pixel> large;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) large.push_back(small[(y * kIconSize / size) * kIconSize + x * kIconSize / size]);
    return large;
}

// A larger image brought down to 32 px: each pixel of the 32 the mean red of the larger image's
// opaque pixels whose centres fall in it (-1 where none do).
std::vector<double> BroughtDown(const std::vector<Pixel>& large, int size) {
    std::vector<double> sum(kIconSize * kIconSize, 0);
    std::vector<int> count(kIconSize * kIconSize, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const Pixel& p = large[y * size + x];
            if (p.alpha == 0) continue;
            const int at = ((2 * y + 1) * kIconSize / (2 * size)) * kIconSize + (2 * x + 1) * kIconSize / (2 * size);
            sum[at] += p.red;
            ++count[at];
        }
    for (int i = 0; i < kIconSize * kIconSize; ++i) sum[i] = count[i] > 0 ? sum[i] / count[i] : -1;
    return sum;
}

// How far, on average, a larger image brought down to 32 px lies from a 32 px image, over the
// pixels opaque in both (in red levels, 0..255).
double MeanDistance(const std::vector<double>& broughtDown, const std::vector<Pixel>& small) {
    double distance = 0;
    int compared = 0;
    for (int i = 0; i < kIconSize * kIconSize; ++i) {
        if (broughtDown[i] < 0 || small[i].alpha == 0) continue;
        distance += std::fabs(broughtDown[i] - small[i].red);
        ++compared;
    }
    return compared > 0 ? distance / compared : 1e9;
}

// The 32 px image turned upside down: the same colours in another picture, against which the
// "same design" measure must tell.
std::vector<Pixel> UpsideDown(const std::vector<Pixel>& small) {
    std::vector<Pixel> turned;
    for (int y = kIconSize - 1; y >= 0; --y)
        for (int x = 0; x < kIconSize; ++x) turned.push_back(small[y * kIconSize + x]);
    return turned;
}

TEST(DesktopIcon, LargerSizesAreTheDesignDrawnAtEachSize) {
    png_uint_32 width = 0, height = 0;
    const std::vector<Pixel> small = DecodePng(ReadGeneratedFile("icon.png"), &width, &height);
    ASSERT_EQ(small.size(), static_cast<size_t>(kIconSize * kIconSize));
    const std::vector<Pixel> fromIco = DecodeIco(ReadGeneratedFile("icon.ico"));
    for (const int size : {48, 64, 128, 256}) {
        const std::string name = "icon-" + std::to_string(size) + ".png";
        const std::vector<Pixel> large = DecodePng(ReadGeneratedFile(name.c_str()), &width, &height);
        ASSERT_EQ(width, static_cast<png_uint_32>(size)) << name;
        ASSERT_EQ(height, static_cast<png_uint_32>(size)) << name;
        // In the .ico's colours, its corners cut away as the 32's are.
        for (const Pixel& p : large) {
            if (p.alpha == 0) continue;
            bool inPalette = false;
            for (const Pixel& q : fromIco) inPalette = inPalette || (q.red == p.red && q.green == p.green && q.blue == p.blue);
            ASSERT_TRUE(inPalette) << name << ": " << p.red << "," << p.green << "," << p.blue << " is not the icon's";
            ASSERT_EQ(p.alpha, 255) << name;
        }
        for (const int corner : {0, size - 1, size * (size - 1), size * size - 1})
            EXPECT_EQ(large[static_cast<size_t>(corner)].alpha, 0) << name << ": a corner drawn";
        EXPECT_EQ(large[static_cast<size_t>(size / 2 * size + size / 2)].alpha, 255) << name << ": its middle cut away";
        // The same picture: brought down to 32 px it lies close to the 32 px image, far closer
        // than to that image turned over.
        const std::vector<double> down = BroughtDown(large, size);
        const double toItself = MeanDistance(down, small);
        const double toAnother = MeanDistance(down, UpsideDown(small));
        EXPECT_LT(toItself, kSameDesignDistance) << name;
        EXPECT_GT(toAnother, 3 * toItself) << name << ": the measure cannot tell pictures apart";
        // Drawn afresh, not enlarged: many of its pixels differ from the 32's pixels repeated.
        const std::vector<Pixel> enlarged = Enlarged(small, size);
        int differing = 0;
        for (size_t i = 0; i < large.size(); ++i)
            differing += (large[i].red != enlarged[i].red || large[i].alpha != enlarged[i].alpha) ? 1 : 0;
        EXPECT_GT(differing, static_cast<int>(large.size()) / kLeastRedrawnShare) << name << ": the 32 px image enlarged";
        std::printf("%s: %.1f levels from the 32, %.1f from another picture; %d of %zu pixels not the 32's\n",
                    name.c_str(), toItself, toAnother, differing, large.size());
    }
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
        {"--size 48 " + scratch + "/f.png", 0},
        {"--size 256 " + scratch + "/g.png", 0},
        {"--size 15 " + scratch + "/h.png", 2},
        {"--size 257 " + scratch + "/h.png", 2},
        {"--size 4x " + scratch + "/h.png", 2},
        {"--size 48", 2},
        {"--size 48 " + scratch + "/no/such/folder/i.png", 1},
        {"--size 64 /dev/full", 1},
    };
    for (const auto& test : cases) EXPECT_EQ(StatusOf(generator + " " + test.arguments), test.status) << test.arguments;
}
