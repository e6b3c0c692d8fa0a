// qz-gen-icon ICO_FILE PNG_FILE: writes the show's icon, one 32 x 32 image of 16 colours: the
// glowing coil over the dark sky and the planet's rim, on a rounded tile, in the show's grey-cyan.
// The same pixels go to the executable's .ico and to a PNG for desktops (through libpng).
// qz-gen-icon --size N PNG_FILE: the same design drawn at N x N pixels (the geometry scaled, each
// pixel sampled afresh: never an enlarged 32 px image), as a PNG of the same 16 colours.
// Always the same bytes: only + - * / and sqrt, and the coil's angles come from a rotation
// recurrence instead of sine and cosine. The design is written in the pixels of its 32 px size,
// where the scale is 1 and every value is what it always was.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "resources/output_file.h"

namespace {

constexpr int kIconSize = 32;       // pixels: the .ico's, and the size the design is written in
constexpr int kLeastSize = 16;      // pixels: the sizes --size takes
constexpr int kLargestSize = 256;
constexpr int kColours = 16;
constexpr int kBitsPerPixel = 4;
constexpr int kOversampling = 4;    // subpixels per pixel and axis
constexpr int kLargestCanvas = kLargestSize * kOversampling;

constexpr uint32_t kDirectoryBytes = 6;
constexpr uint32_t kEntryBytes = 16;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPaletteBytes = 4 * kColours;
constexpr uint32_t kColourRowBytes = kIconSize * kBitsPerPixel / 8;  // already a multiple of 4
constexpr uint32_t kMaskRowBytes = 4;                                // 32 bits, a multiple of 4
constexpr uint32_t kImageBytes =
    kInfoHeaderBytes + kPaletteBytes + kIconSize * kColourRowBytes + kIconSize * kMaskRowBytes;
constexpr uint32_t kFileBytes = kDirectoryBytes + kEntryBytes + kImageBytes;
static_assert(kImageBytes == 744);

// The tile: a rounded square one pixel in from the edges.
constexpr double kTileInset = 1;
constexpr double kTileCornerRadius = 6;
// The planet's rim across the bottom.
constexpr double kPlanetCentreX = 16;
constexpr double kPlanetCentreY = 62;
constexpr double kPlanetRadius = 36;
// The coil: about three turns along a rising diagonal.
constexpr double kCoilStartX = 5.5, kCoilStartY = 23;
constexpr double kCoilEndX = 26.5, kCoilEndY = 8.5;
constexpr double kCoilRadius = 5.2;
constexpr double kCoilOpening = 0.55;  // how far each turn opens along the axis, as seen from the side
constexpr double kCoilStrandRadius = 0.75;  // pixels
constexpr int kCoilSteps = 2000;
constexpr double kCoilHalfStepTangent = 1.0 / 212;  // tan of half the angle between two steps

// The size being drawn, and its pixels per pixel of the design.
int gSize = kIconSize;
double gScale = 1;
// Brightness 0..1 on the oversampled canvas, and whether each subpixel is on the tile.
double gCanvas[kLargestCanvas][kLargestCanvas];
bool gOnTile[kLargestCanvas][kLargestCanvas];
// The finished image, row 0 at the top: a palette index per pixel, 0 where transparent.
unsigned char gPalette[4 * kColours];  // blue, green, red, 0
unsigned char gIndex[kLargestSize][kLargestSize];
unsigned char gFile[kFileBytes];

double Clamp(double value, double low, double high) { return value < low ? low : (value > high ? high : value); }

bool OnTile(double x, double y) {
    // Distance beyond the square that the corners' circles are centred on.
    const double low = kTileInset + kTileCornerRadius;
    const double high = kIconSize - kTileInset - kTileCornerRadius;
    const double dx = x < low ? low - x : (x > high ? x - high : 0);
    const double dy = y < low ? low - y : (y > high ? y - high : 0);
    return dx * dx + dy * dy <= kTileCornerRadius * kTileCornerRadius;
}

void PaintBackdrop() {
    const int canvas = gSize * kOversampling;
    for (int sy = 0; sy < canvas; ++sy) {
        for (int sx = 0; sx < canvas; ++sx) {
            const double x = (sx + 0.5) / kOversampling / gScale;  // in the design's pixels
            const double y = (sy + 0.5) / kOversampling / gScale;
            gOnTile[sy][sx] = OnTile(x, y);
            double value = 0;
            const double dx = x - kPlanetCentreX;
            const double dy = y - kPlanetCentreY;
            const double depth = kPlanetRadius - std::sqrt(dx * dx + dy * dy);  // pixels inside the planet
            if (depth > 0) value = 0.3 + 0.35 / (1 + depth * depth);
            gCanvas[sy][sx] = value;
        }
    }
}

// At (x, y) in the design's pixels.
void Stamp(double x, double y, double brightness) {
    const int canvas = gSize * kOversampling;
    const double subpixels = kOversampling * gScale;  // per pixel of the design
    const double reach = kCoilStrandRadius * subpixels;
    const int left = static_cast<int>(x * subpixels - reach);
    const int top = static_cast<int>(y * subpixels - reach);
    for (int sy = top; sy <= top + 2 * reach + 1; ++sy) {
        for (int sx = left; sx <= left + 2 * reach + 1; ++sx) {
            if (sx < 0 || sy < 0 || sx >= canvas || sy >= canvas) continue;
            const double dx = (sx + 0.5) - x * subpixels;
            const double dy = (sy + 0.5) - y * subpixels;
            if (dx * dx + dy * dy <= reach * reach) gCanvas[sy][sx] = brightness;
        }
    }
}

// The far half of each turn first and dim, then the near half bright over it, as in the show.
void PaintCoil() {
    const double axisX = kCoilEndX - kCoilStartX;
    const double axisY = kCoilEndY - kCoilStartY;
    const double axisLength = std::sqrt(axisX * axisX + axisY * axisY);
    const double normalX = -axisY / axisLength;
    const double normalY = axisX / axisLength;
    const double t2 = kCoilHalfStepTangent * kCoilHalfStepTangent;
    const double stepCos = (1 - t2) / (1 + t2);
    const double stepSin = 2 * kCoilHalfStepTangent / (1 + t2);
    for (int pass = 0; pass < 2; ++pass) {
        const bool nearPass = pass == 1;
        double cosine = 1;
        double sine = 0;
        for (int step = 0; step <= kCoilSteps; ++step) {
            const double along = static_cast<double>(step) / kCoilSteps;
            const double x = kCoilStartX + along * axisX + kCoilRadius * (cosine * normalX + kCoilOpening * sine * axisX / axisLength);
            const double y = kCoilStartY + along * axisY + kCoilRadius * (cosine * normalY + kCoilOpening * sine * axisY / axisLength);
            if ((sine >= 0) == nearPass) Stamp(x, y, nearPass ? 1.0 : 0.5);
            const double nextCos = cosine * stepCos - sine * stepSin;
            sine = sine * stepCos + cosine * stepSin;
            cosine = nextCos;
        }
    }
}

// Entry i of the palette lies on the show's own tint: red v, green and blue v + 17. Entry 0 is
// black, for the transparent corners.
void WritePalette(unsigned char* palette) {
    for (int i = 0; i < kColours; ++i) {
        const int red = i == 0 ? 0 : 34 + (i - 1) * 221 / (kColours - 2);
        const int cyan = i == 0 ? 0 : (red + 17 > 255 ? 255 : red + 17);
        palette[4 * i + 0] = static_cast<unsigned char>(cyan);  // blue
        palette[4 * i + 1] = static_cast<unsigned char>(cyan);  // green
        palette[4 * i + 2] = static_cast<unsigned char>(red);
        palette[4 * i + 3] = 0;
    }
}

// Each pixel takes the palette entry nearest its mean brightness; a pixel mostly off the tile
// is transparent.
void Quantise() {
    for (int y = 0; y < gSize; ++y) {
        for (int x = 0; x < gSize; ++x) {
            double brightness = 0;
            int onTile = 0;
            for (int sy = 0; sy < kOversampling; ++sy) {
                for (int sx = 0; sx < kOversampling; ++sx) {
                    brightness += gCanvas[y * kOversampling + sy][x * kOversampling + sx];
                    onTile += gOnTile[y * kOversampling + sy][x * kOversampling + sx] ? 1 : 0;
                }
            }
            brightness /= kOversampling * kOversampling;
            const bool transparent = 2 * onTile < kOversampling * kOversampling;
            const int index = transparent ? 0 : 1 + static_cast<int>(Clamp(brightness, 0, 1) * (kColours - 2) + 0.5);
            gIndex[y][x] = static_cast<unsigned char>(index);
        }
    }
}

void WriteIcon() {
    unsigned char* at = gFile;
    PutLittleEndian16(at + 0, 0);  // reserved
    PutLittleEndian16(at + 2, 1);  // an icon, not a cursor
    PutLittleEndian16(at + 4, 1);  // one image
    at += kDirectoryBytes;
    at[0] = kIconSize;
    at[1] = kIconSize;
    at[2] = kColours;
    at[3] = 0;
    PutLittleEndian16(at + 4, 1);  // planes
    PutLittleEndian16(at + 6, kBitsPerPixel);
    PutLittleEndian32(at + 8, kImageBytes);
    PutLittleEndian32(at + 12, kDirectoryBytes + kEntryBytes);
    at += kEntryBytes;

    PutLittleEndian32(at + 0, kInfoHeaderBytes);
    PutLittleEndian32(at + 4, kIconSize);
    PutLittleEndian32(at + 8, 2 * kIconSize);  // the colour rows and the mask rows together
    PutLittleEndian16(at + 12, 1);
    PutLittleEndian16(at + 14, kBitsPerPixel);
    PutLittleEndian32(at + 16, 0);  // no compression
    PutLittleEndian32(at + 20, kIconSize * (kColourRowBytes + kMaskRowBytes));
    PutLittleEndian32(at + 24, 0);
    PutLittleEndian32(at + 28, 0);
    PutLittleEndian32(at + 32, 0);  // colours used: all 16
    PutLittleEndian32(at + 36, 0);
    at += kInfoHeaderBytes;
    std::memcpy(at, gPalette, kPaletteBytes);
    at += kPaletteBytes;

    unsigned char* colours = at;
    unsigned char* mask = at + kIconSize * kColourRowBytes;
    for (int y = 0; y < kIconSize; ++y) {
        const int stored = kIconSize - 1 - y;  // bottom row first
        for (int x = 0; x < kIconSize; ++x) {
            const int index = gIndex[y][x];
            colours[stored * kColourRowBytes + x / 2] |= static_cast<unsigned char>(x % 2 == 0 ? index << 4 : index);
            if (index == 0) mask[stored * kMaskRowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
}

// The same image as a 4-bit palette PNG, entry 0 fully transparent. libpng reports an error by a
// long jump back here, so this function holds nothing that needs destroying but libpng's own.
bool WritePng(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "%s: could not write the PNG\n", path);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(gSize), static_cast<png_uint_32>(gSize), kBitsPerPixel, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    static png_color palette[kColours];
    for (int i = 0; i < kColours; ++i) {
        palette[i].red = gPalette[4 * i + 2];
        palette[i].green = gPalette[4 * i + 1];
        palette[i].blue = gPalette[4 * i + 0];
    }
    png_set_PLTE(png, info, palette, kColours);
    static png_byte alpha[1] = {0};  // entry 0 transparent; the others opaque
    png_set_tRNS(png, info, alpha, 1, nullptr);
    png_write_info(png, info);
    static png_byte row[(kLargestSize + 1) * kBitsPerPixel / 8];
    for (int y = 0; y < gSize; ++y) {
        for (int x = 0; x < gSize; x += 2) {
            const int right = x + 1 < gSize ? gIndex[y][x + 1] : 0;  // an odd size's last byte
            row[x / 2] = static_cast<png_byte>(gIndex[y][x] << 4 | right);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}

// The size --size names: a whole number of pixels within the sizes drawn; 0 otherwise.
int SizeNamed(const char* text) {
    char* end = nullptr;
    const long size = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || size < kLeastSize || size > kLargestSize) return 0;
    return static_cast<int>(size);
}

void Draw(int size) {
    gSize = size;
    gScale = static_cast<double>(size) / kIconSize;
    PaintBackdrop();
    PaintCoil();
    WritePalette(gPalette);
    Quantise();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: %s ICO_FILE PNG_FILE\n"
                    "       %s --size N PNG_FILE\n"
                    "Draws the show's 32 x 32 icon and writes it as a Windows .ico and as a PNG; with\n"
                    "--size, draws the same design at N x N pixels (%d to %d) as a PNG.\n",
                    argv[0], argv[0], kLeastSize, kLargestSize);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--size") == 0) {
        const int size = SizeNamed(argv[2]);
        if (size == 0) {
            std::fprintf(stderr, "%s: --size takes a number of pixels from %d to %d, not '%s'\n", argv[0], kLeastSize,
                         kLargestSize, argv[2]);
            return 2;
        }
        Draw(size);
        return WritePng(argv[3]) ? 0 : 1;
    }
    if (argc != 3 || std::strcmp(argv[1], "--size") == 0) {
        std::fprintf(stderr, "usage: %s ICO_FILE PNG_FILE, or --size N PNG_FILE (--help for more)\n", argv[0]);
        return 2;
    }
    Draw(kIconSize);
    WriteIcon();
    if (!WriteOutputFile(argv[1], gFile, sizeof gFile)) return 1;
    return WritePng(argv[2]) ? 0 : 1;
}
