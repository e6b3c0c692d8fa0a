// Parsers for the few file forms the suite reads; each checks what it relies on.
#include "tests/e2e/image_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t Little32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Little16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// One header token of a PPM: skips white space and comments.
bool PpmNumber(const std::vector<uint8_t>& b, size_t& at, int& value) {
    while (at < b.size()) {
        if (b[at] == '#') {
            while (at < b.size() && b[at] != '\n') ++at;
        } else if (b[at] == ' ' || b[at] == '\t' || b[at] == '\r' || b[at] == '\n') {
            ++at;
        } else {
            break;
        }
    }
    if (at >= b.size() || b[at] < '0' || b[at] > '9') return false;
    value = 0;
    while (at < b.size() && b[at] >= '0' && b[at] <= '9') value = value * 10 + (b[at++] - '0');
    return true;
}

}  // namespace

bool ReadPpm(const std::string& path, RgbImage& image, std::string& error) {
    std::vector<uint8_t> b;
    if (!ReadWhole(path, b, error)) return false;
    size_t at = 2;
    int maxValue = 0;
    if (b.size() < 2 || b[0] != 'P' || b[1] != '6' || !PpmNumber(b, at, image.width) ||
        !PpmNumber(b, at, image.height) || !PpmNumber(b, at, maxValue)) {
        error = path + " is not a binary PPM";
        return false;
    }
    ++at;  // the single white-space byte before the pixels
    const size_t size = static_cast<size_t>(image.width) * image.height * 3;
    if (maxValue != 255 || b.size() < at + size) {
        error = path + ": only 8-bit PPM with all its pixels is read";
        return false;
    }
    image.rgb.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + size));
    return true;
}

bool ReadGreyBmp(const std::string& path, GreyPicture& picture, std::string& error) {
    std::vector<uint8_t> b;
    if (!ReadWhole(path, b, error)) return false;
    constexpr size_t kHeaderBytes = 54;
    if (b.size() < kHeaderBytes || b[0] != 'B' || b[1] != 'M') {
        error = path + " is not a BMP file";
        return false;
    }
    const uint32_t pixelOffset = Little32(b, 10);
    const int width = static_cast<int>(Little32(b, 18));
    const int height = static_cast<int>(Little32(b, 22));
    const int bitsPerPixel = Little16(b, 28);
    const uint32_t compression = Little32(b, 30);
    if (bitsPerPixel != 8 || compression != 0 || width <= 0 || height <= 0 || width % 4 != 0) {
        error = path + ": expected an uncompressed 8-bit bottom-up BMP with rows of whole words";
        return false;
    }
    if (b.size() < pixelOffset + static_cast<size_t>(width) * height) {
        error = path + " is shorter than its pixels";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.value.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.value[static_cast<size_t>(y) * width + x] =
                b[pixelOffset + static_cast<size_t>(height - 1 - y) * width + x];
    return true;
}

bool ReadSamples(const std::string& path, std::vector<int16_t>& samples, std::string& error) {
    std::vector<uint8_t> b;
    if (!ReadWhole(path, b, error)) return false;
    samples.resize(b.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
    return true;
}
