// The copy of 0x00RRGGBB blocks into surfaces of the window's possible formats: no display needed.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int kBlockWidth = 6;
constexpr int kBlockHeight = 4;
constexpr int kSurfaceWidth = 8;
constexpr int kSurfaceHeight = 5;
constexpr uint32_t kUntouched = 0xDEADBEEF;

uint32_t BlockPixel(int x, int y) {
    return (static_cast<uint32_t>(0x10 + 0x21 * x) << 16) | (static_cast<uint32_t>(0xF0 - 0x33 * y) << 8) |
           static_cast<uint32_t>(0x05 + 0x11 * (x ^ y));
}

struct Block {
    uint32_t pixels[kBlockHeight][kBlockWidth];
};

Block MakeBlock() {
    Block block;
    for (int y = 0; y < kBlockHeight; ++y)
        for (int x = 0; x < kBlockWidth; ++x) block.pixels[y][x] = BlockPixel(x, y);
    return block;
}

// A 32-bit surface over our own memory, with rows padded so that its pitch is not width * 4.
struct PaddedSurface {
    static constexpr int kRowPixels = kSurfaceWidth + 3;
    uint32_t memory[kSurfaceHeight][kRowPixels];
    SDL_Surface* surface;

    explicit PaddedSurface(Uint32 format) {
        for (auto& row : memory)
            for (uint32_t& p : row) p = kUntouched;
        surface = SDL_CreateRGBSurfaceWithFormatFrom(memory, kSurfaceWidth, kSurfaceHeight, 32,
                                                      kRowPixels * 4, format);
    }
    ~PaddedSurface() { SDL_FreeSurface(surface); }
};

TEST(PixelCopy, RgbSurfaceTakesThePixelsAsTheyAreWithItsPitchAndClipping) {
    const Block block = MakeBlock();
    struct Case {
        int x, y;
    };
    // Inside, hanging off each edge, and wholly outside.
    const Case cases[] = {{0, 0}, {1, 1}, {-2, -1}, {4, 3}, {-5, 2}, {8, 0}, {0, -4}};
    for (const Case& c : cases) {
        PaddedSurface target(SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(target.surface, nullptr) << SDL_GetError();
        CopyBlockToSurface(target.surface, c.x, c.y, kBlockWidth, kBlockHeight, &block.pixels[0][0], kBlockWidth);
        for (int y = 0; y < kSurfaceHeight; ++y)
            for (int x = 0; x < PaddedSurface::kRowPixels; ++x) {
                const int bx = x - c.x;
                const int by = y - c.y;
                const bool covered = x < kSurfaceWidth && bx >= 0 && bx < kBlockWidth && by >= 0 && by < kBlockHeight;
                const uint32_t expected = covered ? BlockPixel(bx, by) : kUntouched;
                ASSERT_EQ(target.memory[y][x], expected) << "block at " << c.x << "," << c.y << "; pixel " << x << ","
                                                         << y;
            }
    }
}

// On a scaled desktop each pixel is a scale x scale square at scale times its place, clipped
// as before: nearest neighbour, nothing blended.
TEST(PixelCopy, AtAScaleEachPixelIsASquare) {
    const Block block = MakeBlock();
    struct Case {
        int scale;
        int x, y;  // the block's place, in the program's pixels
    };
    // Inside, hanging off each edge by whole and by half squares, wholly outside.
    const Case cases[] = {{2, 0, 0}, {2, 1, 1}, {2, -1, 0}, {3, 0, 0}, {3, -2, -1}, {2, 2, 1},
                          {3, 1, 0}, {2, -3, -2}, {2, 4, 0}, {2, 0, 3}};
    for (const Case& c : cases) {
        PaddedSurface target(SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(target.surface, nullptr) << SDL_GetError();
        CopyBlockToSurface(target.surface, c.x, c.y, kBlockWidth, kBlockHeight, &block.pixels[0][0], kBlockWidth,
                           c.scale);
        for (int y = 0; y < kSurfaceHeight; ++y)
            for (int x = 0; x < PaddedSurface::kRowPixels; ++x) {
                // Which pixel of the block the surface's pixel shows, if any.
                const int bx = ScaledDown(x - c.x * c.scale, c.scale);
                const int by = ScaledDown(y - c.y * c.scale, c.scale);
                const bool covered = x < kSurfaceWidth && bx >= 0 && bx < kBlockWidth && by >= 0 && by < kBlockHeight;
                const uint32_t expected = covered ? BlockPixel(bx, by) : kUntouched;
                ASSERT_EQ(target.memory[y][x], expected)
                    << "scale " << c.scale << ", block at " << c.x << "," << c.y << "; pixel " << x << "," << y;
            }
    }
}

// The same squares through a conversion (in pieces where a row is long), a bottom-up block and
// a solid one (pitch 0).
TEST(PixelCopy, AtAScaleConvertedBottomUpAndSolidBlocksMakeSquaresToo) {
    const Block block = MakeBlock();
    constexpr int kWideBlock = 100;  // px: at 3, wider than the pieces a conversion is made in
    static uint32_t wide[2][kWideBlock];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < kWideBlock; ++x) wide[y][x] = static_cast<uint32_t>(x * 0x020301 + y * 0x400000) & 0xFFFFFFu;
    struct Case {
        const char* what;
        Uint32 format;
        const uint32_t* pixels;  // row 0 of the picture, the next `pitch` further on
        int width, height, pitch, scale;
    };
    const Case cases[] = {
        {"blue and red swapped", SDL_PIXELFORMAT_BGR888, &block.pixels[0][0], kBlockWidth, kBlockHeight, kBlockWidth, 2},
        {"blue and red swapped, a long row", SDL_PIXELFORMAT_BGR888, &wide[0][0], kWideBlock, 2, kWideBlock, 3},
        {"bottom-up", SDL_PIXELFORMAT_RGB888, &block.pixels[kBlockHeight - 1][0], kBlockWidth, kBlockHeight,
         -kBlockWidth, 2},
        {"one row repeated", SDL_PIXELFORMAT_RGB888, &block.pixels[1][0], kBlockWidth, kBlockHeight, 0, 3},
    };
    for (const Case& c : cases) {
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, c.width * c.scale, c.height * c.scale, 32, c.format);
        ASSERT_NE(target, nullptr) << SDL_GetError();
        CopyBlockToSurface(target, 0, 0, c.width, c.height, c.pixels, c.pitch, c.scale);
        for (int y = 0; y < target->h; ++y)
            for (int x = 0; x < target->w; ++x) {
                Uint32 stored = 0;
                std::memcpy(&stored, static_cast<const Uint8*>(target->pixels) + y * target->pitch + x * 4, 4);
                const uint32_t p = c.pixels[(y / c.scale) * c.pitch + x / c.scale];
                ASSERT_EQ(stored, SDL_MapRGB(target->format, static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8),
                                             static_cast<Uint8>(p)))
                    << c.what << ": pixel " << x << "," << y;
            }
        SDL_FreeSurface(target);
    }
}

TEST(PixelCopy, ABottomUpBlockArrivesTheRightWayUp) {
    const Block block = MakeBlock();
    PaddedSurface target(SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(target.surface, nullptr) << SDL_GetError();
    // A bottom-up bitmap as the window layer hands it on: its last stored row, walking backwards.
    CopyBlockToSurface(target.surface, 0, 0, kBlockWidth, kBlockHeight, &block.pixels[kBlockHeight - 1][0],
                       -kBlockWidth);
    for (int y = 0; y < kBlockHeight; ++y)
        for (int x = 0; x < kBlockWidth; ++x)
            ASSERT_EQ(target.memory[y][x], BlockPixel(x, kBlockHeight - 1 - y)) << x << "," << y;
}

TEST(PixelCopy, OtherFormatsGetTheSameColours) {
    const Block block = MakeBlock();
    // Blue and red swapped: still exact. 16 bits: what the format can hold of each colour.
    for (const Uint32 format : {SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGB565}) {
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kSurfaceWidth, kSurfaceHeight,
                                                             SDL_BITSPERPIXEL(format), format);
        ASSERT_NE(target, nullptr) << SDL_GetError();
        CopyBlockToSurface(target, 1, 1, kBlockWidth, kBlockHeight, &block.pixels[0][0], kBlockWidth);
        for (int y = 0; y < kBlockHeight; ++y)
            for (int x = 0; x < kBlockWidth; ++x) {
                const Uint8* row = static_cast<const Uint8*>(target->pixels) + (y + 1) * target->pitch;
                Uint32 stored = 0;
                std::memcpy(&stored, row + (x + 1) * target->format->BytesPerPixel, target->format->BytesPerPixel);
                const uint32_t p = BlockPixel(x, y);
                const Uint32 expected = SDL_MapRGB(target->format, static_cast<Uint8>(p >> 16),
                                                   static_cast<Uint8>(p >> 8), static_cast<Uint8>(p));
                ASSERT_EQ(stored, expected) << SDL_GetPixelFormatName(format) << " pixel " << x << "," << y;
            }
        SDL_FreeSurface(target);
    }
}

}  // namespace
