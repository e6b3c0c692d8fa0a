// The end that gives up on the pump: the pump held inside the SDL ring's play position (as a
// thread the machine has not run for a second), the shutdown waits its while and gives up, and
// the pump then goes on as the show's end closes the sound. The close must not touch what the
// pump is still using (the play clock, the ring, the device): it leaves the device to the
// process's end until the pump has ended. The ThreadSanitizer run takes this one.
//
// The real SoundServer, our own threads and the SDL ring player, with SDL stood in for: its
// clock (where the pump is held) and a device whose callback the test calls itself.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/sound_server.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/win32/embedded.h"
#include "platform/win32/inspect.h"

namespace {

constexpr SDL_AudioDeviceID kDeviceId = 3;
constexpr int kMaxCallbackBytes = 8192;

// The stood-in device, shared by the test's thread (the callback's), the pump and the opener.
struct StoodInDevice {
    std::mutex lock;  // SDL_LockAudioDevice's
    SDL_AudioCallback callback = nullptr;
    int callbackBytes = 0;
    bool open = false;
    bool playing = false;
    int closes = 0;
};
StoodInDevice gDevice;

// The pump held inside SDL's clock.
struct PumpHold {
    std::mutex lock;
    std::condition_variable changed;
    bool wanted = false;
    bool holding = false;  // the pump is inside, waiting
    std::thread::id testThread;
};
PumpHold gHold;

void PlayOneCallback() {
    static uint8_t stream[kMaxCallbackBytes];
    std::lock_guard<std::mutex> hold(gDevice.lock);
    if (gDevice.open && gDevice.playing) gDevice.callback(nullptr, stream, gDevice.callbackBytes);
}

void NoFill(int16_t*, DWORD) {}

}  // namespace

// --- SDL, as far as the sound device uses it

int SDL_InitSubSystem(Uint32) { return 0; }
void SDL_QuitSubSystem(Uint32) {}
const char* SDL_GetError(void) { return "none"; }
Uint64 SDL_GetPerformanceFrequency(void) { return 1000000000; }

Uint64 SDL_GetPerformanceCounter(void) {
    if (std::this_thread::get_id() != gHold.testThread) {
        std::unique_lock<std::mutex> hold(gHold.lock);
        if (gHold.wanted) {
            gHold.holding = true;
            gHold.changed.notify_all();
            gHold.changed.wait(hold, [] { return !gHold.wanted; });
            gHold.holding = false;
        }
    }
    return static_cast<Uint64>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int) {
    std::lock_guard<std::mutex> hold(gDevice.lock);
    gDevice.callback = desired->callback;
    gDevice.callbackBytes = desired->samples * desired->channels * 2;
    if (gDevice.callbackBytes > kMaxCallbackBytes) return 0;
    gDevice.open = true;
    if (obtained) *obtained = *desired;
    return kDeviceId;
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID device) {
    std::lock_guard<std::mutex> hold(gDevice.lock);
    if (device != kDeviceId || !gDevice.open) return SDL_AUDIO_STOPPED;
    return gDevice.playing ? SDL_AUDIO_PLAYING : SDL_AUDIO_PAUSED;
}

void SDL_LockAudioDevice(SDL_AudioDeviceID) { gDevice.lock.lock(); }
void SDL_UnlockAudioDevice(SDL_AudioDeviceID) { gDevice.lock.unlock(); }

void SDL_PauseAudioDevice(SDL_AudioDeviceID, int pause) {
    std::lock_guard<std::mutex> hold(gDevice.lock);
    gDevice.playing = pause == 0;
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID) {
    std::lock_guard<std::mutex> hold(gDevice.lock);
    gDevice.open = false;
    gDevice.playing = false;
    ++gDevice.closes;
}

// --- what our own kernel takes from the rest of the layer: no embedded items, no trace, and the
// real clock and sleep

const EmbeddedResource* const kEmbeddedResources = nullptr;
const int kEmbeddedResourceCount = 0;
void OwnTrace(const char*) {}
uint64_t BackendMonotonicNow() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() / 100);
}
void BackendSleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

namespace {

HWND__ gWindow;

TEST(GivenUpEnd, TheSoundIsClosedOnlyOnceThePumpGivenUpOnHasEnded) {
    gHold.testThread = std::this_thread::get_id();
    const int threadsBefore = OwnThreadsRunning();
    static SoundServer server(&gWindow);  // a pump given up on may use it to the process's end
    ASSERT_TRUE(server.Start(NoFill));
    // The device plays a while: the play clock is under way, the pump passing every 20 ms.
    for (int i = 0; i < 10; ++i) {
        PlayOneCallback();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        std::unique_lock<std::mutex> hold(gHold.lock);
        gHold.wanted = true;
        ASSERT_TRUE(gHold.changed.wait_for(hold, std::chrono::seconds(5), [] { return gHold.holding; }))
            << "the pump never asked for the time";
    }
    EXPECT_FALSE(server.Shutdown()) << "the shutdown waited out a pump that could not end";

    // The pump goes on inside the play position as the show's end closes the sound.
    {
        std::lock_guard<std::mutex> hold(gHold.lock);
        gHold.wanted = false;
        gHold.changed.notify_all();
    }
    EXPECT_FALSE(SdlCloseSound()) << "the sound was closed under a pump still running";
    {
        std::lock_guard<std::mutex> hold(gDevice.lock);
        EXPECT_EQ(gDevice.closes, 0);
    }

    // Once it has ended (the stop it was asked for seen after its pass), the close goes ahead.
    for (int wait = 0; wait < 5000 && OwnThreadsRunning() != threadsBefore; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(OwnThreadsRunning(), threadsBefore) << "the pump never ended";
    EXPECT_TRUE(SdlCloseSound());
    std::lock_guard<std::mutex> hold(gDevice.lock);
    EXPECT_EQ(gDevice.closes, 1);
}

}  // namespace
