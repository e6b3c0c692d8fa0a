// DirectSound over SDL2 audio: one device opened by DirectSoundCreate, a primary buffer that
// stands for its output format, and one looping ring that SDL's audio callback plays.
//
// The pump writes into a copy of the ring that only it touches; Unlock publishes the written
// span into the ring the callback reads, byte by byte as atomics. The callback moves the play
// position. So the two threads share nothing but atomics.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_backend.h"
#include "platform/win32/sound_rules.h"

namespace {

using namespace sound_rules;

// Per callback, about 23 ms: small enough for a short latency, large enough that a sound server
// such as PulseAudio is not starved. The reported play position moves smoothly within a callback's
// span (see GetCurrentPosition), so the pump never sees it stand still between two passes.
constexpr int kDeviceSamples = 1024;
constexpr DWORD kWriteLeadBytes = kDeviceSamples * 2;  // what SDL has taken but not yet played
constexpr const char kServerLatencyMs[] = "60";  // what a sound server may hold of the stream

// Main and pump thread only (the device is set up before the pump starts, and released after).
SDL_AudioDeviceID gDeviceId;  // 0 until opened
DWORD gLevel;                 // cooperative level; 0 until set
ULONG gDeviceReferences;
ULONG gPrimaryReferences;
uint8_t gWriterCopy[kMaxRingBytes];  // what Lock hands out; always equal to the ring once unlocked

// Shared with the audio callback.
std::atomic<uint8_t> gRing[kMaxRingBytes];
std::atomic<DWORD> gRingBytes;  // 0 until the ring exists; set once
std::atomic<DWORD> gPlay;       // bytes into the ring; written by the callback only
std::atomic<bool> gPlaying;
std::atomic<uint32_t> gUnlocks;  // published spans; orders the pump's writes before the callback's reads
// Bytes the callback has taken from the ring since it opened; written by the callback only.
std::atomic<uint64_t> gConsumedBytes;

// The play position the ring reports, in bytes since it opened (pump thread only). Between
// callbacks it runs on at the stream's rate from an anchor, as the sound server plays out what
// the callback took.
bool gPositionStarted;
uint64_t gReportedBytes;
uint64_t gAnchorBytes;
uint64_t gAnchorMicros;

constexpr uint64_t kMicrosPerSecond = 1000000;
// How near the position comes to what the callback has taken while the next callback is due.
// From there it creeps on a sample a pass, so a callback that comes late does not make it stand
// still (which the pump reads as a whole ring played) until it is some 30 passes late.
constexpr uint64_t kDueReserveBytes = 64;

uint64_t NowMicros() {
    const uint64_t counter = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    return counter / frequency * kMicrosPerSecond + counter % frequency * kMicrosPerSecond / frequency;
}

// A device SDL has stopped (unplugged, or its server gone) does not come back under its id.
bool DeviceLost() { return SDL_GetAudioDeviceStatus(gDeviceId) == SDL_AUDIO_STOPPED; }

// NOTE: runs on SDL's audio thread.
void SDLCALL PlayRing(void*, Uint8* stream, int length) {
    const DWORD size = gRingBytes.load(std::memory_order_acquire);
    if (size == 0 || !gPlaying.load(std::memory_order_acquire)) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    (void)gUnlocks.load(std::memory_order_acquire);  // sees every span published so far
    DWORD play = gPlay.load(std::memory_order_relaxed);
    for (int i = 0; i < length; ++i) {
        stream[i] = gRing[play].load(std::memory_order_relaxed);
        if (++play == size) play = 0;
    }
    gPlay.store(play, std::memory_order_release);
    gConsumedBytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_release);
}

// The ring gone: silence from the callback, and a new ring may be made. Under the device's
// lock, so no callback is half way through the old one.
void ForgetRing() {
    if (gDeviceId != 0) SDL_LockAudioDevice(gDeviceId);
    gPlaying.store(false, std::memory_order_release);
    gRingBytes.store(0, std::memory_order_release);
    gPlay.store(0, std::memory_order_relaxed);
    gConsumedBytes.store(0, std::memory_order_relaxed);
    if (gDeviceId != 0) SDL_UnlockAudioDevice(gDeviceId);
    gPositionStarted = false;
    gReportedBytes = 0;
    gAnchorBytes = 0;
    gAnchorMicros = 0;
}

class SdlPrimaryBuffer final : public PrimaryBuffer {
public:
    SdlPrimaryBuffer() : PrimaryBuffer(gLevel) {}

    HRESULT Restore() override { return DeviceLost() ? DSERR_BUFFERLOST : DS_OK; }

    ULONG Release() override {
        if (gPrimaryReferences > 0) --gPrimaryReferences;
        return gPrimaryReferences;
    }
};

class SdlRingBuffer final : public IDirectSoundBuffer {
public:
    // The position a sound card would report: it runs on at the stream's rate, never beyond what
    // the callback has taken, and moves on between any two passes while the callback has taken
    // more than was reported. It trails what was taken by at most half the ring (a server that
    // takes several spans at once, or whose clock runs fast), so the pump always has half the
    // ring written ahead; and it moves less than a ring a pass, which the pump could not tell
    // from a short move.
    // NOTE: runs on the pump thread.
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
        const DWORD size = gRingBytes.load();
        const uint64_t consumed = gConsumedBytes.load(std::memory_order_acquire);
        const uint64_t now = NowMicros();
        const uint64_t block = kDeviceFormat.nBlockAlign;
        if (!gPositionStarted) {
            gPositionStarted = true;
            gReportedBytes = consumed - consumed % block;
            Anchor(gReportedBytes, now);
        }
        uint64_t position = gAnchorBytes + (now - gAnchorMicros) * kDeviceFormat.nAvgBytesPerSec / kMicrosPerSecond;
        const uint64_t nearest = consumed > kDueReserveBytes ? consumed - kDueReserveBytes : 0;
        if (position > nearest) {
            position = nearest;
            Anchor(position, now);
        }
        const uint64_t maxTrail = size / 2;
        if (position + maxTrail < consumed) {
            position = consumed - maxTrail;
            Anchor(position, now);
        }
        position -= position % block;
        if (position <= gReportedBytes) position = gReportedBytes + (gReportedBytes + block <= consumed ? block : 0);
        if (size > block && position > gReportedBytes + size - block) {
            position = gReportedBytes + size - block;
            Anchor(position, now);
        }
        gReportedBytes = position;
        const DWORD play = size != 0 ? static_cast<DWORD>(position % size) : 0;
        if (playCursor) *playCursor = play;
        if (writeCursor) *writeCursor = size != 0 ? (play + kWriteLeadBytes) % size : 0;
        return DS_OK;
    }

    HRESULT SetFormat(LPCWAVEFORMATEX) override { return kInvalidCall; }  // a ring keeps the format it was made with

    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        if (const HRESULT result = CheckLoopingPlay(reserved, flags); result != DS_OK) return result;
        if (DeviceLost()) return DSERR_BUFFERLOST;
        gPlaying.store(true, std::memory_order_release);
        SDL_PauseAudioDevice(gDeviceId, 0);
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2, LPDWORD audioBytes2,
                 DWORD flags) override {
        DWORD firstBytes;
        if (const HRESULT result = CheckRingLock(gRingBytes.load(), offset, bytes, audio1, audioBytes1, audio2,
                                                 audioBytes2, flags, &firstBytes);
            result != DS_OK)
            return result;
        if (DeviceLost()) return DSERR_BUFFERLOST;
        HandOutRingLock(gWriterCopy, offset, bytes, firstBytes, audio1, audioBytes1, audio2, audioBytes2);
        return DS_OK;
    }

    HRESULT Unlock(LPVOID audio1, DWORD audioBytes1, LPVOID audio2, DWORD audioBytes2) override {
        if (!InWriterCopy(audio1, audioBytes1) || (audio2 != nullptr && !InWriterCopy(audio2, audioBytes2)))
            return DSERR_INVALIDPARAM;
        Publish(audio1, audioBytes1);
        if (audio2 != nullptr) Publish(audio2, audioBytes2);
        gUnlocks.fetch_add(1, std::memory_order_release);
        return DS_OK;
    }

    HRESULT Restore() override { return DeviceLost() ? DSERR_BUFFERLOST : DS_OK; }

    // Paused, the device plays silence and its callback is not under way once this returns.
    HRESULT Stop() override {
        gPlaying.store(false, std::memory_order_release);
        if (gDeviceId != 0) SDL_PauseAudioDevice(gDeviceId, 1);
        return DS_OK;
    }

    ULONG Release() override {
        if (gRingBytes.load() == 0) return 0;
        ForgetRing();
        return 0;
    }

private:
    static void Anchor(uint64_t bytes, uint64_t micros) {
        gAnchorBytes = bytes;
        gAnchorMicros = micros;
    }

    static bool InWriterCopy(LPVOID address, DWORD bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(address);
        const DWORD size = gRingBytes.load();
        return p >= gWriterCopy && bytes <= size && p - gWriterCopy <= static_cast<ptrdiff_t>(size - bytes);
    }

    static void Publish(LPVOID address, DWORD bytes) {
        const uint8_t* from = static_cast<const uint8_t*>(address);
        const DWORD offset = static_cast<DWORD>(from - gWriterCopy);
        for (DWORD i = 0; i < bytes; ++i) gRing[offset + i].store(from[i], std::memory_order_relaxed);
    }
};

SdlPrimaryBuffer gPrimary;
SdlRingBuffer gRingBuffer;

class SdlDevice final : public IDirectSound {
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
        if (gRingBytes.load() != 0) return kAllocated;
        gRingBytes.store(description->dwBufferBytes, std::memory_order_release);
        *buffer = &gRingBuffer;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (const HRESULT result = CheckCooperativeLevel(window, level); result != DS_OK) return result;
        gLevel = level;
        return DS_OK;
    }

    ULONG Release() override {
        if (gDeviceReferences > 0 && --gDeviceReferences == 0) SdlCloseSound();
        return gDeviceReferences;
    }
};

SdlDevice gDevice;

bool OpenDevice() {
    // SDL asks PulseAudio to hold no more than one callback's span (23 ms): on a busy machine
    // the server then runs dry now and then and the stream loses its place. libpulse lets the
    // program ask for more; a value the user set stays.
    setenv("PULSE_LATENCY_MSEC", kServerLatencyMs, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "sdl: no audio: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kDeviceFormat.nSamplesPerSec);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(kDeviceFormat.nChannels);
    wanted.samples = kDeviceSamples;
    wanted.callback = PlayRing;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, and the callback always
    // sees this format and this many samples.
    gDeviceId = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (gDeviceId == 0) {
        std::fprintf(stderr, "sdl: no sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace

HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    if (const HRESULT result = CheckDeviceArguments(device, directSound, outer); result != DS_OK) return result;
    if (gDeviceId == 0 && !OpenDevice()) return DSERR_NODRIVER;
    ++gDeviceReferences;
    *directSound = &gDevice;
    return DS_OK;
}

void SdlCloseSound() {
    if (gDeviceId == 0) return;
    ForgetRing();
    SDL_CloseAudioDevice(gDeviceId);  // waits for the callback to finish
    gDeviceId = 0;
    gLevel = 0;
    gDeviceReferences = 0;
    gPrimaryReferences = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
