// The scripted backend's ring player (sound_backend.h) and its watch over the DirectSound calls:
// a test moves the play position, makes any call fail, and reads back every call with its
// arguments.
//
// By default the play position moves on by kAutoAdvanceBytes after each position query, so a
// show run on the scripted platform streams as if the device played 20 ms between passes.
#pragma once

#include <cstdint>

#include "platform/win32/sound_backend.h"
#include "platform/win32/win32_api.h"

namespace scripted {

using ::SoundBuffer;
using ::SoundOp;

constexpr int kAlways = -1;               // a failure count: every call fails
constexpr DWORD kAutoAdvanceBytes = 1764;  // 20 ms of the stream
constexpr DWORD kWriteLeadBytes = 1024;    // the write cursor reported ahead of the play position
constexpr int kMaxSoundCalls = 512;
constexpr int kLastSoundCalls = 256;

struct SoundScript {
    DWORD autoAdvanceBytes = kAutoAdvanceBytes;  // 0: only SetSoundPlayPosition moves it
    // Calls from any thread other than the one that created the device wait for ever, so that
    // a test can drive the pump by hand while the pump thread stays out of the way.
    bool holdOtherThreads = false;
    // Calls from any other thread take this long (real ms), as on a device slow to answer: the
    // pump then spends much of its time inside the device, where the end must not catch it.
    int otherThreadCallMs = 0;
    // The device's open never returns, as with a sound server that does not answer: the show
    // gives it up after kSoundOpenDeadlineMs (real ms), and the call stays stuck for good.
    bool openNeverReturns = false;
    // The device's open takes this long (real ms), as a sound server slow to answer.
    int openMs = 0;
};

// One call as the device saw it, and who made it.
struct SoundCall : DirectSoundCall {
    bool otherThread;  // made by a thread other than the one that created the device
};

struct SoundRecord {
    int callCount;  // all calls; the first kMaxSoundCalls are kept, and the last kLastSoundCalls
    SoundCall calls[kMaxSoundCalls];
    SoundCall lastCalls[kLastSoundCalls];  // call i at i % kLastSoundCalls

    // Call i (counting from 0) if it is still kept, else null.
    const SoundCall* Kept(int i) const {
        if (i < 0 || i >= callCount) return nullptr;
        if (i < kMaxSoundCalls) return &calls[i];
        return i >= callCount - kLastSoundCalls ? &lastCalls[i % kLastSoundCalls] : nullptr;
    }
};

// Installs the script, clears the record, the ring's memory and the failures, and forgets the
// device so the next DirectSoundCreate starts afresh.
void StartSound(const SoundScript& script);
// Kept in memory shared with forked children, so a test sees the calls of a show run by
// RunShow; StartSound before RunShow sets it up.
SoundRecord& CurrentSoundRecord();

void SetSoundPlayPosition(DWORD bytes);
// The next `count` calls of `op` fail (kAlways: all of them, until set again).
void FailSoundCalls(SoundOp op, int count);
// Threads held so far by holdOtherThreads: a test waits for its pump thread to arrive here.
int HeldThreads();
// Opens of the device begun since StartSound (each on a thread of its own), stuck ones included.
int OpensBegun();
// Calls made so far by threads other than the device's creator; safe to read while they run.
int OtherThreadCalls();
// The ring's memory, which Lock hands out; kMaxRingBytes long.
uint8_t* SoundRingMemory();

}  // namespace scripted
