// The frames as a YUV4MPEG2 stream, 4:4:4 so no colour is shared between pixels, in the
// BT.601 studio range that readers of the format (ffmpeg among them) assume.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/staged_output.h"

class Y4mStream {
public:
    // `path` "-" is standard output, which is written as it goes.
    bool Open(const std::string& path, int width, int height, int fps, std::string* error);
    bool IsOpen() const { return stream_ != nullptr; }
    bool Write(const uint32_t* pixels, std::string* error);
    bool Commit(std::string* error);
    void Discard();

private:
    bool Failed(std::string* error);

    StagedFile file_;
    std::FILE* stream_ = nullptr;
    bool toStandardOutput_ = false;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> planes_;  // Y, then Cb, then Cr
};

// One 0x00RRGGBB pixel in BT.601 studio range.
struct YCbCr {
    uint8_t y, cb, cr;
};
YCbCr ToYCbCr(uint32_t rgb);
