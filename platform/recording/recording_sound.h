// The recording platform's sound device: DirectSound over a ring in memory that plays exactly
// kSampleRate samples per second of the frame clock. What it plays is kept for the current frame.
// Sample numbers count from the start of the frame clock, so the recorded sound lines up with
// the frames; before the ring plays, the device plays silence.
#pragma once

#include <cstdint>

namespace recording {

void ResetSound();

// The samples played by `ms` of the frame clock.
int64_t SamplesBy(int64_t ms);

// The device plays on to just before `sample`, keeping what it plays while recording.
// Caller holds the lock-step mutex.
void PlayUntil(int64_t sample);
// What was kept since the last call; valid until the device plays again. Caller holds the mutex.
int TakePlayedSamples(const int16_t** samples);
// From now on nothing is kept. Caller holds the mutex.
void StopKeepingSamples();

}  // namespace recording
