// The matrices, scaled by 256 and rounded so that each chroma row sums to 0: greys keep their
// chroma at exactly 128, and white and black land on 235 and 16.
#include "tools/capture/colour_conversion.h"


namespace {

int Red(uint32_t rgb) { return static_cast<int>(rgb >> 16 & 0xFF); }
int Green(uint32_t rgb) { return static_cast<int>(rgb >> 8 & 0xFF); }
int Blue(uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

uint8_t Bt709Luma(int r, int g, int b) { return static_cast<uint8_t>(((47 * r + 157 * g + 16 * b + 128) >> 8) + 16); }

}  // namespace

// Plane by plane, so that each loop is a simple one the compiler can widen.
void ToYuv444Bt601(const uint32_t* pixels, size_t count, uint8_t* planes) {
    uint8_t* luma = planes;
    uint8_t* blue = planes + count;
    uint8_t* red = blue + count;
    for (size_t i = 0; i < count; ++i) {
        const int r = Red(pixels[i]), g = Green(pixels[i]), b = Blue(pixels[i]);
        luma[i] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    }
    for (size_t i = 0; i < count; ++i) {
        const int r = Red(pixels[i]), g = Green(pixels[i]), b = Blue(pixels[i]);
        blue[i] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    }
    for (size_t i = 0; i < count; ++i) {
        const int r = Red(pixels[i]), g = Green(pixels[i]), b = Blue(pixels[i]);
        red[i] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
}

void ToYuv420Bt709(const uint32_t* pixels, int width, int height, uint8_t* planes) {
    const size_t size = static_cast<size_t>(width) * height;
    uint8_t* luma = planes;
    uint8_t* blue = planes + size;
    uint8_t* red = blue + size / 4;
    for (size_t i = 0; i < size; ++i) luma[i] = Bt709Luma(Red(pixels[i]), Green(pixels[i]), Blue(pixels[i]));
    for (int y = 0; y < height; y += 2) {
        const uint32_t* top = pixels + static_cast<size_t>(y) * width;
        const uint32_t* bottom = top + width;
        for (int x = 0; x < width; x += 2) {
            // The block's mean colour, rounded.
            const int r = (Red(top[x]) + Red(top[x + 1]) + Red(bottom[x]) + Red(bottom[x + 1]) + 2) >> 2;
            const int g = (Green(top[x]) + Green(top[x + 1]) + Green(bottom[x]) + Green(bottom[x + 1]) + 2) >> 2;
            const int b = (Blue(top[x]) + Blue(top[x + 1]) + Blue(bottom[x]) + Blue(bottom[x + 1]) + 2) >> 2;
            const size_t at = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
            blue[at] = static_cast<uint8_t>(((-26 * r - 86 * g + 112 * b + 128) >> 8) + 128);
            red[at] = static_cast<uint8_t>(((112 * r - 102 * g - 10 * b + 128) >> 8) + 128);
        }
    }
}
