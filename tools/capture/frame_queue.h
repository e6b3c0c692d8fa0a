// Frames handed from the show's thread to worker threads through a few buffers made once: the
// show goes on with its next frame while the workers write this one. Workers take the waiting
// frames in order; with one worker they are done in order too.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameQueue {
public:
    // Does one frame; returns why it failed, or an empty string.
    // NOTE: runs on a worker thread.
    using Work = std::function<std::string(int64_t index, const uint32_t* pixels)>;
    static constexpr int kSlotsPerWorker = 2;  // frames each worker holds: one on, one waiting

    ~FrameQueue() { Stop(); }
    // `outOfMemory` is the failure to tell when a frame's work runs out of memory.
    void Start(size_t pixelsPerFrame, int workers, Work work, std::string outOfMemory);
    bool Started() const { return !workers_.empty(); }
    // Copies the frame into a free buffer, waiting for one; false once any frame has failed.
    bool Push(int64_t index, const uint32_t* pixels, std::string* error);
    // Waits until every frame pushed is done; false if any failed.
    bool Drain(std::string* error);
    // Ends the workers after the frame each is on; frames still waiting are dropped.
    void Stop();

private:
    struct Slot {
        std::vector<uint32_t> pixels;
        int64_t index = -1;  // -1: free
        bool taken = false;  // a worker is on it
    };
    void WorkerLoop();
    bool Failed(std::string* error) const;  // caller holds mutex_

    Work work_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::string error_;        // the first failure
    std::string outOfMemory_;  // error_ has room for it: telling it takes no memory
};
