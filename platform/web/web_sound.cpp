// DirectSound over Web Audio: the page opens an audio context with our ring player (an audio
// worklet) before the show starts; DirectSoundCreate finds it or fails. The ring lives in the
// bridge, where the player reads it at the stream's rate and moves the play position.
//
// The pump writes into a copy of the ring that only it touches; Unlock publishes the written span
// into the ring the player reads. So the pump and the player share nothing but atomics.
#include <chrono>
#include <cstring>

#include "platform/web/web_bridge.h"
#include "platform/win32/sound_rules.h"

namespace {

using namespace sound_rules;
using Clock = std::chrono::steady_clock;

// The player plays kDeviceFormat, from a ring in the bridge that holds the largest a ring may be.
static_assert(static_cast<DWORD>(kWebMaxRingBytes) == kMaxRingBytes);

// The player takes one render quantum (128 samples) at a time: what it has taken is gone.
constexpr DWORD kWriteLeadBytes = 256;
// The browser renders several quanta at once, about every 10 ms, and later when busy; the position
// reported runs on in time between, this far behind what the player has taken at most.
constexpr uint64_t kMaxTrailBytes = 2048;

WebSound& Sound() { return gWebBridge.sound; }

// Main and pump thread only (the device is set up before the pump starts, and released after
// it has ended).
int gDeviceReferences;
int gPrimaryReferences;
DWORD gLevel;  // cooperative level; 0 until set
uint8_t gWriterCopy[kWebMaxRingBytes];  // what Lock hands out; equal to the ring once unlocked

DWORD RingBytes() { return static_cast<DWORD>(Sound().ringBytes.load()); }

// The play position as a count of bytes since the ring began (pump thread only).
uint32_t gConsumedSeen;  // the player's 32-bit sample count when last read
uint64_t gConsumedBytes;
uint64_t gReportedBytes;
Clock::time_point gReportedAt;
bool gReported;

// The position a sound card would report: it moves on at the stream's rate, never beyond what the
// player has taken and never further behind it than kMaxTrailBytes. So it moves between any two
// passes of the pump, however the browser bunches the player's work; were it to stand still, the
// pump would take a whole ring as played.
// NOTE: runs on the pump thread.
// A new ring starts at its beginning. The player moves the position only while a ring is there,
// so a ring made again after a release starts clean once the player's quantum in progress (under
// 3 ms) is over; the show makes one ring a run.
void BeginRing() {
    Sound().play.store(0);
    Sound().consumed.store(0);
    gConsumedSeen = 0;
    gConsumedBytes = 0;
    gReportedBytes = 0;
    gReported = false;
}

uint64_t ReportedBytes() {
    const uint32_t consumed = Sound().consumed.load(std::memory_order_acquire);
    gConsumedBytes += static_cast<uint64_t>(static_cast<uint32_t>(consumed - gConsumedSeen)) * 2;  // across the wrap
    gConsumedSeen = consumed;
    const Clock::time_point now = Clock::now();
    uint64_t position = gConsumedBytes;
    if (gReported) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - gReportedAt).count();
        const uint64_t ran = static_cast<uint64_t>(micros) * kDeviceFormat.nAvgBytesPerSec / 1000000;
        if (gReportedBytes + ran < position) position = gReportedBytes + ran;
    }
    if (position + kMaxTrailBytes < gConsumedBytes) position = gConsumedBytes - kMaxTrailBytes;
    position -= position % kDeviceFormat.nBlockAlign;
    gReportedBytes = position;
    gReportedAt = now;
    gReported = true;
    return position;
}

class WebPrimaryBuffer final : public PrimaryBuffer {
public:
    WebPrimaryBuffer() : PrimaryBuffer(gLevel) {}

    HRESULT Restore() override { return DS_OK; }

    ULONG Release() override {
        if (gPrimaryReferences > 0) --gPrimaryReferences;
        return static_cast<ULONG>(gPrimaryReferences);
    }
};

class WebRingBuffer final : public IDirectSoundBuffer {
public:
    // NOTE: runs on the pump thread.
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
        const DWORD size = RingBytes();
        const DWORD play = size != 0 ? static_cast<DWORD>(ReportedBytes() % size) : 0;
        if (playCursor) *playCursor = play;
        if (writeCursor) *writeCursor = size != 0 ? (play + kWriteLeadBytes) % size : 0;
        return DS_OK;
    }

    HRESULT SetFormat(LPCWAVEFORMATEX) override { return kInvalidCall; }  // a ring keeps the format it was made with

    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        if (const HRESULT result = CheckLoopingPlay(reserved, flags); result != DS_OK) return result;
        Sound().playing.store(1, std::memory_order_release);
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2, LPDWORD audioBytes2,
                 DWORD flags) override {
        DWORD firstBytes;
        if (const HRESULT result = CheckRingLock(RingBytes(), offset, bytes, audio1, audioBytes1, audio2, audioBytes2,
                                                 flags, &firstBytes);
            result != DS_OK)
            return result;
        HandOutRingLock(gWriterCopy, offset, bytes, firstBytes, audio1, audioBytes1, audio2, audioBytes2);
        return DS_OK;
    }

    HRESULT Unlock(LPVOID audio1, DWORD audioBytes1, LPVOID audio2, DWORD audioBytes2) override {
        if (!InWriterCopy(audio1, audioBytes1) || (audio2 != nullptr && !InWriterCopy(audio2, audioBytes2)))
            return DSERR_INVALIDPARAM;
        Publish(audio1, audioBytes1);
        if (audio2 != nullptr) Publish(audio2, audioBytes2);
        Sound().published.fetch_add(1, std::memory_order_release);
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

    // The player plays silence from its next render quantum on.
    HRESULT Stop() override {
        Sound().playing.store(0, std::memory_order_release);
        return DS_OK;
    }

    // The player finds no ring and plays silence; a new ring may be made.
    ULONG Release() override {
        Sound().playing.store(0, std::memory_order_release);
        Sound().ringBytes.store(0, std::memory_order_release);
        return 0;
    }

private:
    static bool InWriterCopy(LPVOID address, DWORD bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(address);
        const DWORD size = RingBytes();
        return p >= gWriterCopy && bytes <= size && bytes % 2 == 0 && (p - gWriterCopy) % 2 == 0 &&
               p - gWriterCopy <= static_cast<ptrdiff_t>(size - bytes);
    }

    // Whole samples: the regions the pump gets are whole samples, and the player reads samples.
    static void Publish(LPVOID address, DWORD bytes) {
        const uint8_t* from = static_cast<const uint8_t*>(address);
        const DWORD first = static_cast<DWORD>(from - gWriterCopy) / 2;
        for (DWORD i = 0; i < bytes / 2; ++i) {
            int16_t sample;
            std::memcpy(&sample, from + 2 * i, sizeof sample);
            Sound().ring[first + i].store(sample, std::memory_order_relaxed);
        }
    }
};

WebPrimaryBuffer gPrimary;
WebRingBuffer gRingBuffer;

class WebDevice final : public IDirectSound {
public:
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
        if (const HRESULT result = CheckBufferArguments(description, buffer, outer); result != DS_OK) return result;
        if (const HRESULT result = CheckBufferDescription(description); result != DS_OK) return result;
        if (IsPrimary(description)) {
            ++gPrimaryReferences;
            *buffer = &gPrimary;
            return DS_OK;
        }
        // One ring only: nothing here mixes.
        if (RingBytes() != 0) return kAllocated;
        BeginRing();
        Sound().ringBytes.store(static_cast<int32_t>(description->dwBufferBytes), std::memory_order_release);
        *buffer = &gRingBuffer;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (const HRESULT result = CheckCooperativeLevel(window, level); result != DS_OK) return result;
        gLevel = level;
        return DS_OK;
    }

    // The context stays the page's: it closes it once the show has ended.
    ULONG Release() override {
        if (gDeviceReferences > 0) --gDeviceReferences;
        return static_cast<ULONG>(gDeviceReferences);
    }
};

WebDevice gDevice;

}  // namespace

HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    if (const HRESULT result = CheckDeviceArguments(device, directSound, outer); result != DS_OK) return result;
    // The page opened the context, or found none that would start (and said why on its console).
    if (Sound().available.load() == 0) return DSERR_NODRIVER;
    ++gDeviceReferences;
    *directSound = &gDevice;
    return DS_OK;
}
