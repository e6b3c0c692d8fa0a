// qz-gen-picture OUTFILE: writes the background picture as the 640 x 400 grey-ramp BMP that the
// show embeds as asset 134. Always the same bytes.
#include <cstdio>
#include <cstring>

#include "assets/background.h"
#include "resources/output_file.h"
#include "resources/picture/scene.h"
#include "state/shared_state.h"

namespace {

static_assert(kSceneWidth == kFrameWidth && kSceneHeight == kFrameHeight);

constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBitsPerPixel = 8;
constexpr uint32_t kPixelsPerMetre = 3779;  // 96 dots per inch
constexpr uint32_t kPaletteEntries = 256;

uint8_t gScene[kSceneHeight][kSceneWidth];
unsigned char gFile[kBackgroundFileBytes];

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

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: %s OUTFILE\n"
                    "Paints the show's 640 x 400 grey background picture and writes it as an 8-bit BMP.\n", argv[0]);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTFILE (--help for more)\n", argv[0]);
        return 2;
    }
    static_assert(kBackgroundPaletteOffset == 14 + kInfoHeaderBytes);
    static_assert(kBackgroundPixelOffset == kBackgroundPaletteOffset + 4 * kPaletteEntries);

    PaintScene(gScene);
    WriteHeader(gFile);
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
        unsigned char* entry = gFile + kBackgroundPaletteOffset + 4 * i;  // blue, green, red, 0
        entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
        entry[3] = 0;
    }
    for (int row = 0; row < kSceneHeight; ++row)
        for (int x = 0; x < kSceneWidth; ++x)
            gFile[kBackgroundPixelOffset + row * kSceneWidth + x] = gScene[kSceneHeight - 1 - row][x];
    return WriteOutputFile(argv[1], gFile, sizeof gFile) ? 0 : 1;
}
