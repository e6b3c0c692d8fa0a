// The scene laid out as the BMP file: header, grey-ramp palette, rows bottom first.
#include "resources/picture/picture_file.h"

#include <cstdint>

#include "resources/output_file.h"
#include "resources/picture/scene.h"
#include "state/shared_state.h"

namespace {

static_assert(kSceneWidth == kFrameWidth && kSceneHeight == kFrameHeight);

constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBitsPerPixel = 8;
constexpr uint32_t kPixelsPerMetre = 3779;  // 96 dots per inch
constexpr uint32_t kPaletteEntries = 256;

static_assert(kBackgroundPaletteOffset == 14 + kInfoHeaderBytes);
static_assert(kBackgroundPixelOffset == kBackgroundPaletteOffset + 4 * kPaletteEntries);

uint8_t gScene[kSceneHeight][kSceneWidth];

void WriteHeader(unsigned char* file) {
    file[0] = 'B';
    file[1] = 'M';
    PutLittleEndian32(file + 2, kBackgroundFileBytes);
    PutLittleEndian32(file + 6, 0);  // reserved
    PutLittleEndian32(file + 10, kBackgroundPixelOffset);
    PutLittleEndian32(file + 14, kInfoHeaderBytes);
    PutLittleEndian32(file + 18, kSceneWidth);
    PutLittleEndian32(file + 22, kSceneHeight);  // positive: bottom row first
    PutLittleEndian16(file + 26, 1);             // planes
    PutLittleEndian16(file + 28, kBitsPerPixel);
    PutLittleEndian32(file + 30, 0);  // no compression
    PutLittleEndian32(file + 34, 0);  // image size, may be 0 when uncompressed
    PutLittleEndian32(file + 38, kPixelsPerMetre);
    PutLittleEndian32(file + 42, kPixelsPerMetre);
    PutLittleEndian32(file + 46, 0);  // colours used: all 256
    PutLittleEndian32(file + 50, 0);  // important colours: all
}

}  // namespace

void PaintPictureFile(unsigned char (&file)[kBackgroundFileBytes]) {
    PaintScene(gScene);
    WriteHeader(file);
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
        unsigned char* entry = file + kBackgroundPaletteOffset + 4 * i;  // blue, green, red, 0
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
        entry[3] = 0;
    }
    for (int row = 0; row < kSceneHeight; ++row)
        for (int x = 0; x < kSceneWidth; ++x)
            file[kBackgroundPixelOffset + row * kSceneWidth + x] = gScene[kSceneHeight - 1 - row][x];
}
