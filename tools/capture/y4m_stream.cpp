// YUV4MPEG2: a text header, then per frame "FRAME\n" and the three full-size planes.
#include "tools/capture/y4m_stream.h"

#include "tools/capture/colour_conversion.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr char kFrameMarker[] = "FRAME\n";

}  // namespace

bool Y4mStream::Open(const OutputTarget& target, int width, int height, int fps, std::string* error) {
    width_ = width;
    height_ = height;
    planes_.assign(static_cast<size_t>(width) * height * 3, 0);
    toStandardOutput_ = target.kind == OutputKind::kStandardOutput;
    if (toStandardOutput_) {
        stream_ = stdout;
    } else {
        if (!file_.Open(target, error)) return false;
        stream_ = file_.Stream();
    }
    if (std::fprintf(stream_, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444\n", width, height, fps) < 0) return Failed(error);
    writer_.Start(
        static_cast<size_t>(width) * height, 1, [this](int64_t, const uint32_t* pixels) { return WriteFrame(pixels); },
        std::string("cannot write ") + (toStandardOutput_ ? "the video to standard output" : file_.Name()) +
            ": out of memory");
    return true;
}

bool Y4mStream::Write(int64_t index, const uint32_t* pixels, std::string* error) {
    return writer_.Push(index, pixels, error);
}

std::string Y4mStream::WriteFrame(const uint32_t* pixels) {
    ToYuv444Bt601(pixels, static_cast<size_t>(width_) * height_, planes_.data());
    if (std::fwrite(kFrameMarker, 1, sizeof kFrameMarker - 1, stream_) == sizeof kFrameMarker - 1 &&
        std::fwrite(planes_.data(), 1, planes_.size(), stream_) == planes_.size())
        return "";
    std::string why;
    Failed(&why);
    return why;
}

bool Y4mStream::Finish(std::string* error) {
    if (!writer_.Drain(error)) return false;
    writer_.Stop();
    if (!toStandardOutput_) return file_.Close(error);
    if (std::fflush(stream_) != 0) return Failed(error);
    return true;
}

bool Y4mStream::Failed(std::string* error) {
    if (!toStandardOutput_) {
        *error = file_.Failure();
        return false;
    }
    if (errno == 0) errno = EIO;
    *error = std::string("cannot write the video to standard output: ") + std::strerror(errno);
    return false;
}
