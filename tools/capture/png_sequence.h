// The frames as a sequence of PNG files (frame-000000.png, ...) through libpng, 8-bit RGB.
// A few writer threads compress them side by side, each file on its own, so the sequence keeps
// up with the show; the files are the same whichever thread writes them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture/frame_queue.h"
#include "tools/capture/staged_output.h"

class PngSequence {
public:
    // `writers` threads compress frames side by side (PngWriterCount, memory_budget.h).
    bool Open(const std::string& folder, int width, int height, int writers, std::string* error);
    bool IsOpen() const { return folder_.IsOpen(); }
    // pixels: 0x00RRGGBB, top row first; copied, to be written by a writer thread.
    bool Write(int64_t index, const uint32_t* pixels, std::string* error) { return writers_.Push(index, pixels, error); }
    // Waits for every frame to be written.
    bool Drain(std::string* error) { return writers_.Drain(error); }
    // Renames the folder into place once drained.
    bool Commit(std::string* error);
    void Discard();

private:
    StagedDirectory folder_;
    FrameQueue writers_;
};

// The name of frame `index` in the folder.
std::string PngFrameName(int64_t index);
