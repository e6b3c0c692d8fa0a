// The frames as a sequence of PNG files (frame-000000.png, ...) through libpng, 8-bit RGB.
// A few writer threads compress them side by side, each file on its own, so the sequence keeps
// up with the show; the files are the same whichever thread writes them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/staged_output.h"

class PngSequence {
public:
    ~PngSequence() { StopWriters(); }
    bool Open(const std::string& folder, int width, int height, std::string* error);
    bool IsOpen() const { return folder_.IsOpen(); }
    // Copies the frame (0x00RRGGBB, top row first) for a writer; false once any write has failed.
    bool Write(int64_t index, const uint32_t* pixels, std::string* error);
    // Waits for every frame to be written, then renames the folder into place.
    bool Commit(std::string* error);
    void Discard();

private:
    struct Slot {
        std::vector<uint32_t> pixels;
        int64_t index = -1;  // -1: free
        bool taken = false;  // a writer is on it
    };
    void WriterLoop();
    bool FirstError(std::string* error);  // caller holds mutex_
    void StopWriters();

    StagedDirectory folder_;
    int width_ = 0, height_ = 0;
    std::vector<Slot> slots_;
    std::vector<std::thread> writers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::string error_;  // the first write that failed
};

// The name of frame `index` in the folder.
std::string PngFrameName(int64_t index);
