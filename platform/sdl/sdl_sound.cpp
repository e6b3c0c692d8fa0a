// The SDL backend's ring player (sound_backend.h): SDL's audio callback plays the ring, and the
// play position reported runs on in time between its calls.
//
// Unlock publishes each span into the ring the callback reads, byte by byte as atomics, and the
// callback moves the play position. So the pump and SDL's audio thread share nothing but atomics.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_backend.h"
#include "platform/win32/sound_backend.h"
#include "platform/win32/sound_rules.h"

namespace {

using sound_rules::kMaxRingBytes;

// Per callback, about 23 ms: small enough for a short latency, large enough that a sound server
// such as PulseAudio is not starved. The reported play position moves smoothly within a callback's
// span (see BackendRingPlayCursor), so the pump never sees it stand still between two passes.
constexpr int kDeviceSamples = 1024;
constexpr DWORD kWriteLeadBytes = kDeviceSamples * 2;  // what SDL has taken but not yet played
constexpr const char kServerLatencyMs[] = "60";  // what a sound server may hold of the stream

constexpr uint64_t kMicrosPerSecond = 1000000;
// How near the position comes to what the callback has taken while the next callback is due.
// From there it creeps on a sample a pass, so a callback that comes late does not make it stand
// still (which the pump reads as a whole ring played) until it is some 30 passes late.
constexpr uint64_t kDueReserveBytes = 64;

// Main and pump thread (the device is opened before the pump starts, and closed after).
struct Device {
    SDL_AudioDeviceID id;  // 0 until opened
};
Device gDevice;

// Shared with the audio callback.
struct CallbackShared {
    std::atomic<uint8_t> ring[kMaxRingBytes];
    std::atomic<DWORD> ringBytes;  // 0 while there is no ring
    std::atomic<DWORD> play;       // bytes into the ring; written by the callback only
    std::atomic<bool> playing;
    std::atomic<uint32_t> unlocks;  // published spans; orders the pump's writes before the callback's reads
    // Bytes the callback has taken from the ring since it began; written by the callback only.
    std::atomic<uint64_t> consumedBytes;
};
CallbackShared gShared;

// The play position the ring reports, in bytes since it began (pump thread only). Between
// callbacks it runs on at the stream's rate from an anchor, as the sound server plays out what
// the callback took.
struct ReportedPosition {
    bool started;
    uint64_t bytes;
    uint64_t anchorBytes;
    uint64_t anchorMicros;
};
ReportedPosition gReported;

uint64_t NowMicros() {
    const uint64_t counter = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    return counter / frequency * kMicrosPerSecond + counter % frequency * kMicrosPerSecond / frequency;
}

void Anchor(uint64_t bytes, uint64_t micros) {
    gReported.anchorBytes = bytes;
    gReported.anchorMicros = micros;
}

// NOTE: runs on SDL's audio thread.
void SDLCALL PlayRing(void*, Uint8* stream, int length) {
    const DWORD size = gShared.ringBytes.load(std::memory_order_acquire);
    if (size == 0 || !gShared.playing.load(std::memory_order_acquire)) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    (void)gShared.unlocks.load(std::memory_order_acquire);  // sees every span published so far
    DWORD play = gShared.play.load(std::memory_order_relaxed);
    for (int i = 0; i < length; ++i) {
        stream[i] = gShared.ring[play].load(std::memory_order_relaxed);
        if (++play == size) play = 0;
    }
    gShared.play.store(play, std::memory_order_release);
    gShared.consumedBytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_release);
}

}  // namespace

bool BackendSoundOpen() {
    // SDL asks PulseAudio to hold no more than one callback's span (23 ms): on a busy machine
    // the server then runs dry now and then and the stream loses its place. libpulse lets the
    // program ask for more; a value the user set stays.
    setenv("PULSE_LATENCY_MSEC", kServerLatencyMs, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "sdl: no audio: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kStreamFormat.nSamplesPerSec);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(kStreamFormat.nChannels);
    wanted.samples = kDeviceSamples;
    wanted.callback = PlayRing;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, and the callback always
    // sees this format and this many samples.
    gDevice.id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (gDevice.id == 0) {
        std::fprintf(stderr, "sdl: no sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void BackendSoundClose() {
    if (gDevice.id == 0) return;
    SDL_CloseAudioDevice(gDevice.id);  // waits for the callback to finish
    gDevice.id = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A device SDL has stopped (unplugged, or its server gone) does not come back under its id.
bool BackendSoundLost() { return SDL_GetAudioDeviceStatus(gDevice.id) == SDL_AUDIO_STOPPED; }

void BackendRingBegin(DWORD bytes) { gShared.ringBytes.store(bytes, std::memory_order_release); }

// Under the device's lock, so no callback is half way through the old ring.
void BackendRingEnd() {
    if (gDevice.id != 0) SDL_LockAudioDevice(gDevice.id);
    gShared.playing.store(false, std::memory_order_release);
    gShared.ringBytes.store(0, std::memory_order_release);
    gShared.play.store(0, std::memory_order_relaxed);
    gShared.consumedBytes.store(0, std::memory_order_relaxed);
    if (gDevice.id != 0) SDL_UnlockAudioDevice(gDevice.id);
    gReported = ReportedPosition{};
}

void BackendRingPlay() {
    gShared.playing.store(true, std::memory_order_release);
    SDL_PauseAudioDevice(gDevice.id, 0);
}

// Paused, the device plays silence and its callback is not under way once this returns.
void BackendRingStop() {
    gShared.playing.store(false, std::memory_order_release);
    if (gDevice.id != 0) SDL_PauseAudioDevice(gDevice.id, 1);
}

// NOTE: runs on the pump thread.
void BackendRingPublish(const uint8_t* memory, DWORD offset1, DWORD bytes1, DWORD offset2, DWORD bytes2) {
    for (DWORD i = offset1; i < offset1 + bytes1; ++i) gShared.ring[i].store(memory[i], std::memory_order_relaxed);
    for (DWORD i = offset2; i < offset2 + bytes2; ++i) gShared.ring[i].store(memory[i], std::memory_order_relaxed);
    gShared.unlocks.fetch_add(1, std::memory_order_release);
}

// The position a sound card would report: it runs on at the stream's rate, never beyond what
// the callback has taken, and moves on between any two passes while the callback has taken
// more than was reported. It trails what was taken by at most half the ring (a server that
// takes several spans at once, or whose clock runs fast), so the pump always has half the
// ring written ahead; and it moves less than a ring a pass, which the pump could not tell
// from a short move.
// NOTE: runs on the pump thread.
DWORD BackendRingPlayCursor() {
    const DWORD size = gShared.ringBytes.load();
    const uint64_t consumed = gShared.consumedBytes.load(std::memory_order_acquire);
    const uint64_t now = NowMicros();
    const uint64_t block = kStreamFormat.nBlockAlign;
    if (!gReported.started) {
        gReported.started = true;
        gReported.bytes = consumed - consumed % block;
        Anchor(gReported.bytes, now);
    }
    uint64_t position =
        gReported.anchorBytes + (now - gReported.anchorMicros) * kStreamFormat.nAvgBytesPerSec / kMicrosPerSecond;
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
    if (position <= gReported.bytes) position = gReported.bytes + (gReported.bytes + block <= consumed ? block : 0);
    if (size > block && position > gReported.bytes + size - block) {
        position = gReported.bytes + size - block;
        Anchor(position, now);
    }
    gReported.bytes = position;
    return size != 0 ? static_cast<DWORD>(position % size) : 0;
}

DWORD BackendRingWriteLead() { return kWriteLeadBytes; }

void SdlCloseSound() { OwnCloseSound(); }
