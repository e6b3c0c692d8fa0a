// Reading what the suite looks at: screenshots (binary PPM, as ImageMagick writes them) and the
// generated background picture (8-bit grey BMP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // row 0 at the top, 3 bytes a pixel

    int Red(int x, int y) const { return rgb[3 * (static_cast<size_t>(y) * width + x)]; }
    int Green(int x, int y) const { return rgb[3 * (static_cast<size_t>(y) * width + x) + 1]; }
    int Blue(int x, int y) const { return rgb[3 * (static_cast<size_t>(y) * width + x) + 2]; }
};

// Brightness of every pixel of the picture file, row 0 at the top (the file stores it bottom up).
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> value;  // 0..255, as stored in the file

    int At(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }
};

// Each returns false and says why in `error` when the file is missing or not of the expected form.
bool ReadPpm(const std::string& path, RgbImage& image, std::string& error);
bool ReadGreyBmp(const std::string& path, GreyPicture& picture, std::string& error);

// Raw signed 16-bit little-endian mono samples.
bool ReadSamples(const std::string& path, std::vector<int16_t>& samples, std::string& error);
