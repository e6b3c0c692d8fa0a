// The frame clock and the pump thread's passes in lock-step. The pump's pass is due each time it
// has slept its interval of the frame clock; a frame goes on only once every pass due by its time
// has run and the pump waits for a later one. So the passes fall at the same clock readings, and
// see the same Volume, whatever the host does with the threads. One mutex guards this and the
// sound device's playback (recording_sound.h).
#pragma once

#include <cstdint>
#include <mutex>

namespace recording {

// `stalled` hears one line if the pump stops keeping step (it never should); the hooks are
// Settings' pumpWoken and frameStepped (recording.h).
void ResetLockStep(int fps, void (*stalled)(const char* why), void (*pumpWoken)(), void (*frameStepped)());
std::mutex& LockStepMutex();
bool IsMainThread();

// Main thread: the clock moves to the start of `frame`, then waits for the passes due.
void StepToFrame(int64_t frame);
int64_t FrameClockMs();           // whole ms since the start, as the real clock would read
uint64_t FrameClockFileTime();    // the same, in 100 ns units
// The recording is over: the pump no longer waits for the clock, nor a frame for the pump.
void ReleasePump();

// The ring starts playing: a pump pass is due at once. Caller holds the mutex.
void ExpectPumpPass();
// The pump's sleep: returns when the frame clock has reached the end of it.
void PumpSleep(uint32_t milliseconds);
// The frame clock's time of the pump's current pass, ms. Caller holds the mutex.
int64_t PumpPassMs();
bool PumpReleased();  // caller holds the mutex

}  // namespace recording
