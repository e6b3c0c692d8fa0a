// The frames as a YUV4MPEG2 stream, 4:4:4 so no colour is shared between pixels, in the
// BT.601 studio range that readers of the format (ffmpeg among them) assume. A writer thread
// converts and writes each frame, in order, while the show goes on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/frame_queue.h"
#include "tools/capture/output_file.h"
#include "tools/capture/output_target.h"

class Y4mStream {
public:
    // Standard output, like a FIFO or a device, is written as it goes.
    bool Open(const OutputTarget& target, int width, int height, int fps, std::string* error);
    bool IsOpen() const { return stream_ != nullptr; }
    bool Write(int64_t index, const uint32_t* pixels, std::string* error);
    // Writes out what is waiting and closes the file, leaving it under its staged name.
    bool Finish(std::string* error);
    bool Place(std::string* error) { return toStandardOutput_ || file_.Place(error); }

private:
    bool Failed(std::string* error);
    std::string WriteFrame(const uint32_t* pixels);  // NOTE: runs on the writer thread

    OutputFile file_;
    std::FILE* stream_ = nullptr;
    bool toStandardOutput_ = false;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> planes_;  // Y, then Cb, then Cr; the writer's
    FrameQueue writer_;
};
