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
std::thread::id gMainThread;
void (*gStalled)(const char*);
void (*gPumpWoken)();
void (*gFrameStepped)();
int gFps = 60;

int64_t gFrame;          // main thread writes, under the mutex
bool gPumpKnown;         // a pump thread is in step with the frames
bool gPumpArrived;       // it has come to its first sleep
bool gPumpParked;        // it waits in PumpSleep for gPumpPassMs
int64_t gPumpPassMs;     // ms: when its current or next pass runs
bool gReleased;

int64_t ReadingOf(int64_t frame) { return MsOfFrame(frame, gFps); }

// The pump waits for a pass later than the frame's reading: a pass due at the very reading has
// to run before the frame, or the frame would see the pass's samples, and the pass the frame's
// Volume, by the threads' luck.
bool PassesDueHaveRun() { return gReleased || !gPumpKnown || (gPumpParked && gPumpPassMs > ReadingOf(gFrame)); }

}  // namespace

int64_t MsOfFrame(int64_t frame, int fps) { return frame * kMsPerSecond / fps; }

int64_t FrameOfExitAt(double ms, int fps) {
    int64_t frame = std::max<int64_t>(0, static_cast<int64_t>(ms * fps / kMsPerSecond) - 1);
    while (static_cast<double>(MsOfFrame(frame, fps)) < ms) ++frame;
    return frame;
}

void ResetLockStep(int fps, void (*stalled)(const char*), void (*pumpWoken)(), void (*frameStepped)()) {
    std::lock_guard<std::mutex> hold(gMutex);
    gMainThread = std::this_thread::get_id();
    gStalled = stalled;
    gPumpWoken = pumpWoken;
    gFrameStepped = frameStepped;
    gFps = fps;
    gFrame = 0;
    gPumpKnown = false;
    gPumpArrived = false;
    gPumpParked = false;
    gPumpPassMs = 0;
    gReleased = false;
}

std::mutex& LockStepMutex() { return gMutex; }

bool IsMainThread() { return std::this_thread::get_id() == gMainThread; }

void StepToFrame(int64_t frame) {
    std::unique_lock<std::mutex> hold(gMutex);
    gFrame = frame;
    gChanged.notify_all();
    const bool arrived = gPumpArrived || !gPumpKnown;
    const bool inStep = gChanged.wait_for(hold, arrived ? kStallLimit : kStartLimit, PassesDueHaveRun);
    const bool started = gPumpArrived || !gPumpKnown;
    hold.unlock();
    if (!inStep && gStalled)
        gStalled(started ? "the sound pump stopped keeping step with the frames"
                         : "the show's sound pump did not start: the system gave it no thread (too little memory?)");
    if (gFrameStepped) gFrameStepped();
}

// Only the main thread writes gFrame, so its own reading needs no lock.
int64_t FrameClockMs() { return ReadingOf(gFrame); }

// The same reading: the show divides it back into whole ms.
uint64_t FrameClockFileTime() { return static_cast<uint64_t>(ReadingOf(gFrame) * kFileTimeUnitsPerMs); }

void ReleasePump() {
    std::lock_guard<std::mutex> hold(gMutex);
    gReleased = true;
    gChanged.notify_all();
}

void ExpectPumpPass() {
    if (gPumpKnown) return;
    gPumpKnown = true;
    gPumpParked = false;
    gPumpPassMs = ReadingOf(gFrame);
}

void PumpSleep(uint32_t milliseconds) {
    std::unique_lock<std::mutex> hold(gMutex);
    if (gReleased) {
        gPumpPassMs += milliseconds;
        hold.unlock();  // the show is winding down: sleep as the real thing does
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    if (!gPumpKnown) {  // a pump that began without the ring playing
        gPumpKnown = true;
        gPumpPassMs = ReadingOf(gFrame);
    }
    gPumpPassMs += milliseconds;
    gPumpArrived = true;
    gPumpParked = true;
    gChanged.notify_all();
    gChanged.wait(hold, [] { return gReleased || ReadingOf(gFrame) >= gPumpPassMs; });
    gPumpParked = false;
    hold.unlock();
    if (gPumpWoken) gPumpWoken();
}

int64_t PumpPassMs() { return gPumpPassMs; }

bool PumpReleased() { return gReleased; }

}  // namespace recording
