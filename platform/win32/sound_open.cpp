// A device opened within a deadline: a sound server that never answers (PipeWire without its
// session manager) would otherwise hold the show inside its open call for ever.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win32/sound_backend.h"

namespace {

// Shared with the thread that opens; it outlives a wait given up, and with it the thread.
struct PendingOpen {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool opened = false;
};

std::atomic<bool> gStuck;

}  // namespace

bool OwnOpenWithin(bool (*open)(void* context), void* context, int deadlineMs) {
    if (gStuck.load()) return false;
    const auto pending = std::make_shared<PendingOpen>();
    try {
        std::thread([pending, open, context] {
            const bool opened = open(context);
            std::lock_guard<std::mutex> hold(pending->mutex);
            pending->opened = opened;
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return open(context);  // no thread to be had: here, and without a deadline
    }
    std::unique_lock<std::mutex> hold(pending->mutex);
    if (pending->finished.wait_for(hold, std::chrono::milliseconds(deadlineMs), [&] { return pending->done; }))
        return pending->opened;
    gStuck.store(true);
    return false;
}

bool OwnSoundOpenStuck() { return gStuck.load(); }
