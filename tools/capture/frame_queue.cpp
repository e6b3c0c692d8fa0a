// The frame queue: a few slots, each free, waiting or taken, under one mutex.
#include "tools/capture/frame_queue.h"

#include <algorithm>
#include <new>

void FrameQueue::Start(size_t pixelsPerFrame, int workers, Work work, std::string outOfMemory) {
    work_ = std::move(work);
    stopping_ = false;
    error_.clear();
    outOfMemory_ = std::move(outOfMemory);
    error_.reserve(outOfMemory_.size());
    slots_.resize(static_cast<size_t>(workers) * kSlotsPerWorker);
    for (Slot& slot : slots_) slot.pixels.assign(pixelsPerFrame, 0);
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

bool FrameQueue::Push(int64_t index, const uint32_t* pixels, std::string* error) {
    std::unique_lock<std::mutex> hold(mutex_);
    Slot* free = nullptr;
    changed_.wait(hold, [&] {
        for (Slot& slot : slots_)
            if (slot.index < 0) free = &slot;
        return free != nullptr || !error_.empty();
    });
    if (Failed(error)) return false;
    std::copy_n(pixels, free->pixels.size(), free->pixels.data());
    free->index = index;
    changed_.notify_all();
    return true;
}

bool FrameQueue::Drain(std::string* error) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] {
        return !error_.empty() || std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.index < 0; });
    });
    return !Failed(error);
}

void FrameQueue::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void FrameQueue::WorkerLoop() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        Slot* next = nullptr;
        changed_.wait(hold, [&] {
            for (Slot& slot : slots_)
                if (slot.index >= 0 && !slot.taken && (next == nullptr || slot.index < next->index)) next = &slot;
            return next != nullptr || stopping_;
        });
        if (stopping_) return;
        next->taken = true;
        hold.unlock();
        std::string why;
        bool outOfMemory = false;
        try {
            why = work_(next->index, next->pixels.data());
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        hold.lock();
        if (error_.empty()) {
            if (outOfMemory)
                error_.assign(outOfMemory_);
            else if (!why.empty())
                error_ = why;
        }
        next->taken = false;
        next->index = -1;
        changed_.notify_all();
    }
}

bool FrameQueue::Failed(std::string* error) const {
    if (error_.empty()) return false;
    *error = error_;
    return true;
}
