// YUV4MPEG2: a text header, then per frame "FRAME\n" and the three full-size planes.
#include "tools/capture/y4m_stream.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr char kFrameMarker[] = "FRAME\n";

}  // namespace

// The usual 8-bit integer form of the BT.601 matrix, rounded, into 16..235 and 16..240.
YCbCr ToYCbCr(uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16 & 0xFF);
    const int g = static_cast<int>(rgb >> 8 & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    return YCbCr{static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
                 static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
                 static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

bool Y4mStream::Open(const std::string& path, int width, int height, int fps, std::string* error) {
    width_ = width;
    height_ = height;
    planes_.assign(static_cast<size_t>(width) * height * 3, 0);
    toStandardOutput_ = path == "-";
    if (toStandardOutput_) {
        stream_ = stdout;
    } else {
        if (!file_.Open(path, error)) return false;
        stream_ = file_.Stream();
    }
    if (std::fprintf(stream_, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444\n", width, height, fps) < 0) return Failed(error);
    return true;
}

bool Y4mStream::Write(const uint32_t* pixels, std::string* error) {
    const size_t count = static_cast<size_t>(width_) * height_;
    uint8_t* luma = planes_.data();
    uint8_t* blue = luma + count;
    uint8_t* red = blue + count;
    for (size_t i = 0; i < count; ++i) {
        const YCbCr c = ToYCbCr(pixels[i]);
        luma[i] = c.y;
        blue[i] = c.cb;
        red[i] = c.cr;
    }
    if (std::fwrite(kFrameMarker, 1, sizeof kFrameMarker - 1, stream_) != sizeof kFrameMarker - 1 ||
        std::fwrite(planes_.data(), 1, planes_.size(), stream_) != planes_.size())
        return Failed(error);
    return true;
}

bool Y4mStream::Commit(std::string* error) {
    if (toStandardOutput_) {
        if (std::fflush(stream_) != 0) return Failed(error);
        return true;
    }
    return file_.Commit(error);
}

void Y4mStream::Discard() {
    if (!toStandardOutput_) file_.Discard();
    stream_ = nullptr;
}

bool Y4mStream::Failed(std::string* error) {
    if (errno == 0) errno = EIO;
    *error = std::string("cannot write ") + (toStandardOutput_ ? "the video to standard output" : file_.FinalPath()) +
             ": " + std::strerror(errno);
    return false;
}
