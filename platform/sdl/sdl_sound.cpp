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
#include "platform/backend_shared/play_clock.h"
#include "platform/stream_format.h"
#include "platform/win32/sound_backend.h"

namespace {

// Per callback, about 23 ms: small enough for a short latency, large enough that a sound server
// such as PulseAudio is not starved. The reported play position moves smoothly within a callback's
// span (platform/backend_shared/play_clock.h), so the pump never sees it stand still between two
// passes.
constexpr int kDeviceSamples = 1024;
constexpr DWORD kWriteLeadBytes = kDeviceSamples * 2;  // what SDL has taken but not yet played
constexpr const char kServerLatencyMs[] = "60";  // what a sound server may hold of the stream
// A callback this late is more than the server held (kServerLatencyMs and the span in hand):
// the device has run dry, and its position runs on.
constexpr uint64_t kStallGraceMicros = 100000;

constexpr uint64_t kMicrosPerSecond = 1000000;

// Main and pump thread (the device is opened before the pump starts, and closed after).
struct Device {
    SDL_AudioDeviceID id;  // 0 until opened
};
Device gDevice;

// Shared with the audio callback.
struct CallbackShared {
    std::atomic<uint8_t> ring[kMaxRingBytes];
    std::atomic<DWORD> ringBytes;  // 0 while there is no ring
    std::atomic<bool> playing;
    std::atomic<uint32_t> unlocks;  // published spans; orders the pump's writes before the callback's reads
    // Bytes the callback has taken from the ring since it began, skips included; it plays from
    // this many bytes into the ring. Written by the callback only.
    std::atomic<uint64_t> consumedBytes;
    // The position last reported: a callback that has taken less (it was stalled) skips on to
    // it. Written by the pump only, before it writes the ring there.
    std::atomic<uint64_t> resumeAt;
    // Bytes since the ring began up to which the ring holds what the pump has written: a ring on
    // from the position it last filled to. Written by the pump only, after the bytes.
    std::atomic<uint64_t> writtenEnd;
};
CallbackShared gShared;

// Pump thread only (and the main thread's, as the ring ends); a new ring starts from a fresh one.
struct Pump {
    PlayClock clock;
    uint64_t reportedBytes;  // the position last reported, bytes since the ring began
};
Pump gPump;

uint64_t NowMicros() {
    const uint64_t counter = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    return counter / frequency * kMicrosPerSecond + counter % frequency * kMicrosPerSecond / frequency;
}

// NOTE: runs on SDL's audio thread.
void SDLCALL PlayRing(void*, Uint8* stream, int length) {
    const DWORD size = gShared.ringBytes.load(std::memory_order_acquire);
    if (size == 0 || !gShared.playing.load(std::memory_order_acquire)) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    (void)gShared.unlocks.load(std::memory_order_acquire);  // sees every span published so far
    uint64_t start = gShared.consumedBytes.load(std::memory_order_relaxed);
    const uint64_t resumeAt = gShared.resumeAt.load(std::memory_order_acquire);
    if (resumeAt > start) start = resumeAt;  // stalled: what was not taken went by in silence
    // What the pump has not written yet (a device that takes a whole ring at once, as a sound
    // server does after the process was stopped) is not played: silence instead, and it is taken
    // once written, so the song goes on where it was.
    const uint64_t written = gShared.writtenEnd.load(std::memory_order_acquire);
    const int ready = written <= start ? 0
                      : written - start < static_cast<uint64_t>(length) ? static_cast<int>(written - start)
                                                                       : length;
    DWORD play = static_cast<DWORD>(start % size);
    // Each byte read with acquire: a byte the pump wrote after moving resumeAt on makes that
    // move seen below.
    for (int i = 0; i < ready; ++i) {
        stream[i] = gShared.ring[play].load(std::memory_order_acquire);
        if (++play == size) play = 0;
    }
    std::memset(stream + ready, 0, static_cast<size_t>(length - ready));
    int taken = ready;
    // A report that moved the position past where this read began came with the pump's writes
    // there, which the read may have met: silence instead, from that position on.
    const uint64_t resumeAfter = gShared.resumeAt.load(std::memory_order_relaxed);
    if (resumeAfter > start) {
        std::memset(stream, 0, static_cast<size_t>(length));
        start = resumeAfter;
        taken = length;
    }
    gShared.consumedBytes.store(start + static_cast<uint64_t>(taken), std::memory_order_release);
}

}  // namespace

namespace {

// What the opening thread found; read only once it has returned in time.
struct Opened {
    SDL_AudioDeviceID id;
};
Opened gOpened;

// NOTE: runs on a thread of its own (OwnOpenWithin): SDL's audio may wait for ever on a sound
// server that does not answer.
bool OpenDevice(void* context) {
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
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        std::fprintf(stderr, "sdl: no sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    static_cast<Opened*>(context)->id = id;
    return true;
}

}  // namespace

bool BackendSoundOpen() {
    // SDL asks PulseAudio to hold no more than one callback's span (23 ms): on a busy machine
    // the server then runs dry now and then and the stream loses its place. libpulse lets the
    // program ask for more; a value the user set stays.
    setenv("PULSE_LATENCY_MSEC", kServerLatencyMs, 0);
    if (OwnSoundOpenStuck()) {
        std::fprintf(stderr, "sdl: no sound device: the sound server still has not answered\n");
        return false;
    }
    if (!OwnOpenWithin(OpenDevice, &gOpened, kSoundOpenDeadlineMs)) {
        if (OwnSoundOpenStuck())
            std::fprintf(stderr, "sdl: no sound device: the sound server has not answered in %d ms\n",
                         kSoundOpenDeadlineMs);
        return false;
    }
    gDevice.id = gOpened.id;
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
    gShared.consumedBytes.store(0, std::memory_order_relaxed);
    gShared.resumeAt.store(0, std::memory_order_relaxed);
    gShared.writtenEnd.store(0, std::memory_order_relaxed);
    if (gDevice.id != 0) SDL_UnlockAudioDevice(gDevice.id);
    gPump = Pump{};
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
    // Released, so that the callback that reads a byte sees the resumeAt reported before it.
    for (DWORD i = offset1; i < offset1 + bytes1; ++i) gShared.ring[i].store(memory[i], std::memory_order_release);
    for (DWORD i = offset2; i < offset2 + bytes2; ++i) gShared.ring[i].store(memory[i], std::memory_order_release);
    gShared.unlocks.fetch_add(1, std::memory_order_release);
    // The pass filled up to the position it was told: from there the ring holds what it wrote.
    gShared.writtenEnd.store(gPump.reportedBytes + gShared.ringBytes.load(std::memory_order_relaxed),
                             std::memory_order_release);
}

// The position a sound card would report (play_clock.h). It trails what was taken by at most
// half the ring (a server that takes several spans at once, or whose clock runs fast), so the
// pump always has half the ring written ahead.
// NOTE: runs on the pump thread.
DWORD BackendRingPlayCursor() {
    const DWORD size = gShared.ringBytes.load();
    const uint64_t consumed = gShared.consumedBytes.load(std::memory_order_acquire);
    const uint64_t position = PlayClockReport(gPump.clock, {size / 2, kStallGraceMicros}, size, consumed, NowMicros());
    // Before the pump writes the ring there (see PlayRing).
    gShared.resumeAt.store(position, std::memory_order_relaxed);
    gPump.reportedBytes = position;
    return size != 0 ? static_cast<DWORD>(position % size) : 0;
}

DWORD BackendRingWriteLead() { return kWriteLeadBytes; }
