// The frames as a sequence of PNG files (frame-000000.png, ...) through libpng, 8-bit RGB.
// A few writer threads compress them side by side, each file on its own, so the sequence keeps
// up with the show; the files are the same whichever thread writes them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture/frame_queue.h"
#include "tools/capture/output_file.h"
#include "tools/capture/output_target.h"

class PngSequence {
public:
    // `writers` threads compress frames side by side (PngWriterCount, memory_budget.h).
    bool Open(const OutputTarget& folder, int width, int height, int writers, std::string* error);
    bool IsOpen() const { return folder_.IsOpen(); }
    // pixels: 0x00RRGGBB, top row first; copied, to be written by a writer thread.
    bool Write(int64_t index, const uint32_t* pixels, std::string* error) { return writers_.Push(index, pixels, error); }
    // Waits for every frame to be written, and ends the writers.
    bool Finish(std::string* error);
    // Renames the folder into place (OutputFolder::Place).
    bool Place(std::string* error) { return folder_.Place(error); }

private:
    OutputFolder folder_;
    FrameQueue writers_;
};

// The name of frame `index` in the folder.
std::string PngFrameName(int64_t index);
// Whether `name` is a frame's: "frame-", six digits or more, ".png".
bool IsFrameName(const char* name);
