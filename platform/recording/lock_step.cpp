// The frame clock and the pump's passes in lock-step.
#include "platform/recording/lock_step.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/recording/recording.h"

namespace recording {
namespace {

constexpr int64_t kFileTimeUnitsPerMs = 10'000;  // 100 ns
constexpr int64_t kMsPerSecond = 1000;
// A pass takes microseconds; a frame that waits this long for one waits for ever.
constexpr auto kStallLimit = std::chrono::seconds(30);
// A new thread is running within milliseconds; a pump not seen by then was never started.
constexpr auto kStartLimit = std::chrono::seconds(5);

std::mutex gMutex;
std::condition_variable gChanged;

// Under the mutex, but for what the main thread reads of its own writes, and what is set before
// the pump starts.
struct LockStep {
    std::thread::id mainThread{};
    void (*stalled)(const char*) = nullptr;
    void (*pumpWoken)() = nullptr;
    void (*frameStepped)() = nullptr;
    int fps = 60;
    int64_t frame = 0;         // written by the main thread
    bool pumpKnown = false;    // a pump thread is in step with the frames
    bool pumpArrived = false;  // it has come to its first sleep
    bool pumpParked = false;   // it waits in PumpSleep for pumpPassMs
    int64_t pumpPassMs = 0;    // ms: when its current or next pass runs
    bool released = false;
};
LockStep gStep;

int64_t ReadingOf(int64_t frame) { return MsOfFrame(frame, gStep.fps); }

// The pump waits for a pass later than the frame's reading: a pass due at the very reading has
// to run before the frame, or the frame would see the pass's samples, and the pass the frame's
// Volume, by the threads' luck.
bool PassesDueHaveRun() {
    const LockStep& step = gStep;
    return step.released || !step.pumpKnown || (step.pumpParked && step.pumpPassMs > ReadingOf(step.frame));
}

}  // namespace

int64_t MsOfFrame(int64_t frame, int fps) { return frame * kMsPerSecond / fps; }

int64_t FrameOfExitAt(double ms, int fps) {
    int64_t frame = std::max<int64_t>(0, static_cast<int64_t>(ms * fps / kMsPerSecond) - 1);
    while (static_cast<double>(MsOfFrame(frame, fps)) < ms) ++frame;
    return frame;
}

void ResetLockStep(int fps, void (*stalled)(const char*), void (*pumpWoken)(), void (*frameStepped)()) {
    std::lock_guard<std::mutex> hold(gMutex);
    gStep = LockStep{.mainThread = std::this_thread::get_id(),
                     .stalled = stalled,
                     .pumpWoken = pumpWoken,
                     .frameStepped = frameStepped,
                     .fps = fps};
}

std::mutex& LockStepMutex() { return gMutex; }

bool IsMainThread() { return std::this_thread::get_id() == gStep.mainThread; }

void StepToFrame(int64_t frame) {
    std::unique_lock<std::mutex> hold(gMutex);
    gStep.frame = frame;
    gChanged.notify_all();
    const bool arrived = gStep.pumpArrived || !gStep.pumpKnown;
    const bool inStep = gChanged.wait_for(hold, arrived ? kStallLimit : kStartLimit, PassesDueHaveRun);
    const bool started = gStep.pumpArrived || !gStep.pumpKnown;
    hold.unlock();
    if (!inStep && gStep.stalled)
        gStep.stalled(started ? "the sound pump stopped keeping step with the frames"
                              : "the show's sound pump did not start: the system gave it no thread (too little memory?)");
    if (gStep.frameStepped) gStep.frameStepped();
}

// Only the main thread writes the frame, so its own reading needs no lock.
int64_t FrameClockMs() { return ReadingOf(gStep.frame); }

// The same reading: the show divides it back into whole ms.
uint64_t FrameClockFileTime() { return static_cast<uint64_t>(ReadingOf(gStep.frame) * kFileTimeUnitsPerMs); }

void ReleasePump() {
    std::lock_guard<std::mutex> hold(gMutex);
    gStep.released = true;
    gChanged.notify_all();
}

void ExpectPumpPass() {
    if (gStep.pumpKnown) return;
    gStep.pumpKnown = true;
    gStep.pumpParked = false;
    gStep.pumpPassMs = ReadingOf(gStep.frame);
}

void PumpSleep(uint32_t milliseconds) {
    std::unique_lock<std::mutex> hold(gMutex);
    if (gStep.released) {
        gStep.pumpPassMs += milliseconds;
        hold.unlock();  // the show is winding down: sleep as the real thing does
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    if (!gStep.pumpKnown) {  // a pump that began without the ring playing
        gStep.pumpKnown = true;
        gStep.pumpPassMs = ReadingOf(gStep.frame);
    }
    gStep.pumpPassMs += milliseconds;
    gStep.pumpArrived = true;
    gStep.pumpParked = true;
    gChanged.notify_all();
    gChanged.wait(hold, [] { return gStep.released || ReadingOf(gStep.frame) >= gStep.pumpPassMs; });
    gStep.pumpParked = false;
    hold.unlock();
    if (gStep.pumpWoken) gStep.pumpWoken();
}

int64_t PumpPassMs() { return gStep.pumpPassMs; }

bool PumpReleased() { return gStep.released; }

}  // namespace recording
