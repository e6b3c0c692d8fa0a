// The browser backend's ring player (sound_backend.h): the page opens an audio context with our
// ring player (an audio worklet) before the show starts, and the player reads the ring in the
// bridge at the stream's rate and moves the play position.
//
// Unlock publishes each span into the ring the player reads, so the pump and the player share
// nothing but atomics.
#include <chrono>
#include <cstring>

#include "platform/web/web_bridge.h"
#include "platform/win32/sound_backend.h"
#include "platform/win32/sound_rules.h"

namespace {

using Clock = std::chrono::steady_clock;

// The player plays kStreamFormat, from a ring in the bridge that holds the largest a ring may be.
static_assert(static_cast<DWORD>(kWebMaxRingBytes) == sound_rules::kMaxRingBytes);

// The player takes one render quantum (128 samples) at a time: what it has taken is gone.
constexpr DWORD kWriteLeadBytes = 256;
// The browser renders several quanta at once, about every 10 ms, and later when busy; the position
// reported runs on in time between, this far behind what the player has taken at most.
constexpr uint64_t kMaxTrailBytes = 2048;

WebSound& Sound() { return gWebBridge.sound; }

// The play position as a count of bytes since the ring began (pump thread only).
struct ReportedPosition {
    uint32_t consumedSeen;  // the player's 32-bit sample count when last read
    uint64_t consumedBytes;
    uint64_t bytes;
    Clock::time_point at;
    bool reported;
};
ReportedPosition gReported;

// The position a sound card would report: it moves on at the stream's rate, never beyond what the
// player has taken and never further behind it than kMaxTrailBytes. So it moves between any two
// passes of the pump, however the browser bunches the player's work; were it to stand still, the
// pump would take a whole ring as played.
// NOTE: runs on the pump thread.
uint64_t ReportedBytes() {
    const uint32_t consumed = Sound().consumed.load(std::memory_order_acquire);
    gReported.consumedBytes += static_cast<uint64_t>(static_cast<uint32_t>(consumed - gReported.consumedSeen)) * 2;
    gReported.consumedSeen = consumed;
    const Clock::time_point now = Clock::now();
    uint64_t position = gReported.consumedBytes;
    if (gReported.reported) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - gReported.at).count();
        const uint64_t ran = static_cast<uint64_t>(micros) * kStreamFormat.nAvgBytesPerSec / 1000000;
        if (gReported.bytes + ran < position) position = gReported.bytes + ran;
    }
    if (position + kMaxTrailBytes < gReported.consumedBytes) position = gReported.consumedBytes - kMaxTrailBytes;
    position -= position % kStreamFormat.nBlockAlign;
    gReported.bytes = position;
    gReported.at = now;
    gReported.reported = true;
    return position;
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
    gReported = ReportedPosition{};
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
        Sound().ring[at / 2].store(sample, std::memory_order_relaxed);
    }
}

}  // namespace

// NOTE: runs on the pump thread.
void BackendRingPublish(const uint8_t* memory, DWORD offset1, DWORD bytes1, DWORD offset2, DWORD bytes2) {
    PublishSpan(memory, offset1, bytes1);
    PublishSpan(memory, offset2, bytes2);
    Sound().published.fetch_add(1, std::memory_order_release);
}

// NOTE: runs on the pump thread.
DWORD BackendRingPlayCursor() {
    const DWORD size = static_cast<DWORD>(Sound().ringBytes.load());
    return size != 0 ? static_cast<DWORD>(ReportedBytes() % size) : 0;
}

DWORD BackendRingWriteLead() { return kWriteLeadBytes; }
