// SDL's sound device at the end: the device's last release closes it and SDL's audio with it,
// taking any ring still there along; afterwards a device opens afresh. On SDL's dummy driver,
// which plays in real time and writes nothing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sdl/sdl_backend.h"
#include "platform/win32/inspect.h"
#include "tests/audio/buffer_description.h"

int OwnThreadsRunning() { return 0; }  // no thread of ours here: the device is driven by hand

namespace {

HWND__ gWindow;  // SDL's audio needs no window; the device only wants a handle

struct OpenDevice {
    LPDIRECTSOUND device = nullptr;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    LPDIRECTSOUNDBUFFER ring = nullptr;
};

// The device as the SoundServer opens it: playing ring and all.
OpenDevice Open() {
    OpenDevice open;
    WAVEFORMATEX format{1, 1, 44100, 88200, 2, 16, 0};
    EXPECT_EQ(DirectSoundCreate(nullptr, &open.device, nullptr), DS_OK);
    if (open.device == nullptr) return open;
    EXPECT_EQ(open.device->SetCooperativeLevel(&gWindow, DSSCL_EXCLUSIVE), DS_OK);
    const DSBUFFERDESC primary = Description(DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS, 0, nullptr);
    EXPECT_EQ(open.device->CreateSoundBuffer(&primary, &open.primary, nullptr), DS_OK);
    const DSBUFFERDESC ring = Description(DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS, 8192, &format);
    EXPECT_EQ(open.device->CreateSoundBuffer(&ring, &open.ring, nullptr), DS_OK);
    if (open.ring != nullptr) {
        EXPECT_EQ(open.ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    return open;
}

class SdlSoundClose : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_SetMainReady();
    }
    void TearDown() override { SdlCloseSound(); }
};

TEST_F(SdlSoundClose, ReleasedInOrderTheDeviceClosesAndOpensAfreshAfterwards) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        OpenDevice open = Open();
        ASSERT_NE(open.ring, nullptr);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        SDL_Delay(50);  // the callback at work
        EXPECT_EQ(open.ring->Stop(), DS_OK);
        EXPECT_EQ(open.ring->Release(), 0u);
        EXPECT_EQ(open.primary->Release(), 0u);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closed before the device's own release";
        EXPECT_EQ(open.device->Release(), 0u);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
}

TEST_F(SdlSoundClose, ARingReleasedLeavesTheDeviceOpenForANewRing) {
    OpenDevice open = Open();
    ASSERT_NE(open.ring, nullptr);
    EXPECT_EQ(open.ring->Release(), 0u);
    WAVEFORMATEX format{1, 1, 44100, 88200, 2, 16, 0};
    const DSBUFFERDESC ring = Description(DSBCAPS_GETCURRENTPOSITION2, 4096, &format);
    LPDIRECTSOUNDBUFFER again = nullptr;
    EXPECT_EQ(open.device->CreateSoundBuffer(&ring, &again, nullptr), DS_OK);
    EXPECT_EQ(again, open.ring);  // the one ring there is
}

TEST_F(SdlSoundClose, TheDevicesLastReleaseTakesItsRingAlong) {
    OpenDevice open = Open();
    ASSERT_NE(open.ring, nullptr);
    LPDIRECTSOUND second = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DS_OK);
    EXPECT_EQ(second, open.device);
    EXPECT_EQ(open.device->Release(), 1u);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closed with a reference left";
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    // The ring went with the device: it hands out nothing any more.
    LPVOID region1 = nullptr;
    DWORD bytes1 = 0;
    LPVOID region2 = nullptr;
    DWORD bytes2 = 0;
    EXPECT_NE(open.ring->Lock(0, 1024, &region1, &bytes1, &region2, &bytes2, 0), DS_OK);
    EXPECT_EQ(region1, nullptr);
}

TEST_F(SdlSoundClose, CloseSoundShutsAnOpenDeviceAndIsHarmlessWhenNoneIs) {
    SdlCloseSound();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    OpenDevice open = Open();
    ASSERT_NE(open.ring, nullptr);
    SdlCloseSound();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    SdlCloseSound();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
