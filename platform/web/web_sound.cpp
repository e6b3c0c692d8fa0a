// The browser backend's ring player (sound_backend.h): the page opens an audio context with our
// ring player (an audio worklet) before the show starts, and the player reads the ring in the
// bridge at the stream's rate and moves the play position.
//
// Unlock publishes each span into the ring the player reads, so the pump and the player share
// nothing but atomics. A player that stalls skips on to the position reported (resumeAt); while
// the page says its context is suspended, the song waits.
#include <cstring>

#include "platform/backend_shared/play_clock.h"
#include "platform/stream_format.h"
#include "platform/web/web_bridge.h"
#include "platform/win32/backend.h"
#include "platform/win32/sound_backend.h"

namespace {

// The clock the show's own runs on, in the play clock's microseconds.
uint64_t MonotonicMicros() { return BackendMonotonicNow() / 10; }

// The player plays kStreamFormat, from a ring in the bridge that holds the largest a ring may be.
static_assert(static_cast<DWORD>(kWebMaxRingBytes) == kMaxRingBytes);

// The player takes one render quantum (128 samples) at a time: what it has taken is gone.
constexpr DWORD kWriteLeadBytes = 256;
// The browser renders several quanta at once, about every 10 ms, and later when busy; the position
// reported runs on in time between, this far behind what the player has taken at most.
constexpr uint64_t kMaxTrailBytes = 2048;
// A player this late is not a browser's bunching of its work: its audio thread has stalled.
constexpr uint64_t kStallGraceMicros = 100000;
// While the context is suspended, how often the pump looks whether the show has ended.
constexpr int kSuspendedLookMs = 50;

WebSound& Sound() { return gWebBridge.sound; }

// Pump thread only.
struct Pump {
    uint32_t consumedSeen;  // the player's 32-bit sample count when last read
    uint64_t consumedBytes;  // the same, counted on across its wrap, in bytes
    PlayClock clock;
};
Pump gPump;

uint64_t ConsumedBytes() {
    const uint32_t consumed = Sound().consumed.load(std::memory_order_acquire);
    gPump.consumedBytes += static_cast<uint64_t>(static_cast<uint32_t>(consumed - gPump.consumedSeen)) * 2;
    gPump.consumedSeen = consumed;
    return gPump.consumedBytes;
}

// A context the browser has suspended (a page in the background, an interruption, a change of
// output) plays nothing, and nobody hears the show: the song waits, and goes on where it was
// once the context runs again, as a paused player does. So the pump waits here, until then or
// until the show's window is gone (its end, which must not wait).
void WaitWhileSuspended() {
    if (Sound().suspended.load() == 0) return;
    while (Sound().suspended.load() != 0 && gWebBridge.window.state.load() != kWebWindowDestroyed)
        WebWaitWhileEqual(Sound().suspended, 1, kSuspendedLookMs);
    PlayClockResume(gPump.clock, MonotonicMicros());
}

}  // namespace

// The page opened the context, or found none that would start (and said why on its console).
bool BackendSoundOpen() { return Sound().available.load() != 0; }

// The context stays the page's: it closes it once the show has ended.
void BackendSoundClose() {}

bool BackendSoundLost() { return false; }

// The player moves the position only while a ring is there, so a ring made again after a release
// starts clean once the player's quantum in progress (under 3 ms) is over; the show makes one
// ring a run.
void BackendRingBegin(DWORD bytes) {
    Sound().play.store(0);
    Sound().consumed.store(0);
    Sound().resumeAt.store(0);
    gPump = Pump{};
    Sound().ringBytes.store(static_cast<int32_t>(bytes), std::memory_order_release);
}

// The player finds no ring and plays silence.
void BackendRingEnd() {
    Sound().playing.store(0, std::memory_order_release);
    Sound().ringBytes.store(0, std::memory_order_release);
}

void BackendRingPlay() { Sound().playing.store(1, std::memory_order_release); }

// The player plays silence from its next render quantum on.
void BackendRingStop() { Sound().playing.store(0, std::memory_order_release); }

namespace {

// Whole samples: the core hands out whole samples, and the player reads samples.
void PublishSpan(const uint8_t* memory, DWORD offset, DWORD bytes) {
    for (DWORD at = offset; at < offset + bytes; at += 2) {
        int16_t sample;
        std::memcpy(&sample, memory + at, sizeof sample);
        // Released: a player that reads this sample sees the resumeAt reported before it.
        Sound().ring[at / 2].store(sample, std::memory_order_release);
    }
}

}  // namespace

// NOTE: runs on the pump thread.
void BackendRingPublish(const uint8_t* memory, DWORD offset1, DWORD bytes1, DWORD offset2, DWORD bytes2) {
    PublishSpan(memory, offset1, bytes1);
    PublishSpan(memory, offset2, bytes2);
    Sound().published.fetch_add(1, std::memory_order_release);
}

// The position a sound card would report (play_clock.h).
// NOTE: runs on the pump thread.
DWORD BackendRingPlayCursor() {
    const DWORD size = static_cast<DWORD>(Sound().ringBytes.load());
    if (size == 0) return 0;
    WaitWhileSuspended();
    const uint64_t position =
        PlayClockReport(gPump.clock, {kMaxTrailBytes, kStallGraceMicros}, size, ConsumedBytes(), MonotonicMicros());
    // Before the pump writes the ring there; the player reads it after taking (ring-player.js).
    Sound().resumeAt.store(static_cast<uint32_t>(position / 2), std::memory_order_relaxed);
    return static_cast<DWORD>(position % size);
}

DWORD BackendRingWriteLead() { return kWriteLeadBytes; }
