// DirectSound over the page's ring player, the test playing the player: it takes samples from
// the ring in the bridge and moves the play position, as the audio worklet does.
#include <gtest/gtest.h>

#include <vector>

#include "audio/sound_server.h"
#include "platform/web/web_bridge.h"
#include "tests/web/ring_player_stand_in.h"

namespace {

HWND__ gWindow;

DSBUFFERDESC Description(DWORD flags, DWORD bytes, WAVEFORMATEX* format) {
    DSBUFFERDESC description{};
    description.dwSize = sizeof(DSBUFFERDESC1);
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = format;
    return description;
}

// First: once a device is open it stays open for the process.
TEST(WebSound, WithoutARunningContextThereIsNoDevice) {
    qz_web_set_sound(0);
    LPDIRECTSOUND device = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
    SoundServer server(&gWindow);
    EXPECT_FALSE(server.Start(nullptr)) << "the show then says so and runs silent";
}

// The player plays one ring: it is made once for all the tests that share a process.
class WebRing : public testing::Test {
protected:
    static void SetUpTestSuite() {
        qz_web_set_sound(1);
        ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
        ASSERT_EQ(device_->SetCooperativeLevel(&gWindow, DSSCL_EXCLUSIVE), DS_OK);
        WAVEFORMATEX format = kStreamFormat;
        const DSBUFFERDESC description = Description(DSBCAPS_GETCURRENTPOSITION2, kRingBytes, &format);
        ASSERT_EQ(device_->CreateSoundBuffer(&description, &ring_, nullptr), DS_OK);
    }
    void SetUp() override { ASSERT_NE(ring_, nullptr); }

    static LPDIRECTSOUND device_;
    static LPDIRECTSOUNDBUFFER ring_;
};
LPDIRECTSOUND WebRing::device_;
LPDIRECTSOUNDBUFFER WebRing::ring_;

TEST_F(WebRing, PlaysOnlyOnceStartedAndReportsWhereThePlayerIs) {
    EXPECT_EQ(gWebBridge.sound.ringBytes.load(), static_cast<int32_t>(kRingBytes)) << "the player knows the ring";
    ASSERT_EQ(ring_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(gWebBridge.sound.playing.load(), 1);

    DWORD play = 99, write = 99;
    ASSERT_EQ(ring_->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, gWebBridge.sound.play.load() % kRingBytes);
    PlayRing(4000);  // past the end of the ring: the position wraps
    ASSERT_EQ(ring_->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, static_cast<DWORD>(gWebBridge.sound.play.load()));
    EXPECT_LT(play, kRingBytes);
    EXPECT_EQ(write, (play + 256) % kRingBytes) << "one render quantum ahead";
}

TEST_F(WebRing, WhatIsUnlockedIsWhatThePlayerTakesInRingOrder) {
    gWebBridge.sound.play.store(0);
    // A span across the end of the ring: two regions, the end first.
    LPVOID first = nullptr, second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    ASSERT_EQ(ring_->Lock(kRingBytes - 100, 300, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    ASSERT_EQ(firstBytes, 100u);
    ASSERT_EQ(secondBytes, 200u);
    for (DWORD i = 0; i < firstBytes / 2; ++i) static_cast<int16_t*>(first)[i] = static_cast<int16_t>(1000 + i);
    for (DWORD i = 0; i < secondBytes / 2; ++i) static_cast<int16_t*>(second)[i] = static_cast<int16_t>(-1 - i);
    EXPECT_EQ(gWebBridge.sound.ring[kRingBytes / 2 - 50].load(), 0) << "nothing reaches the player before Unlock";
    const uint32_t published = gWebBridge.sound.published.load();
    ASSERT_EQ(ring_->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    EXPECT_EQ(gWebBridge.sound.published.load(), published + 1);

    gWebBridge.sound.play.store(kRingBytes - 100);
    const std::vector<int16_t> played = PlayRing(150);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(played[i], 1000 + i);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(played[50 + i], -1 - i);
}

TEST_F(WebRing, RefusesWhatNoRingCanBe) {
    LPVOID first = nullptr, second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    EXPECT_EQ(ring_->Lock(kRingBytes, 2, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(ring_->Lock(0, kRingBytes + 2, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(ring_->Lock(kRingBytes - 2, 4, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM)
        << "a wrapping span needs the second region";
    int16_t elsewhere[4];
    EXPECT_EQ(ring_->Unlock(elsewhere, sizeof elsewhere, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(ring_->Play(0, 0, 0), DSERR_INVALIDPARAM) << "only looping play";

    WAVEFORMATEX stereo = kStreamFormat;
    stereo.nChannels = 2;
    stereo.nBlockAlign = 4;
    stereo.nAvgBytesPerSec = 176400;
    LPDIRECTSOUNDBUFFER other = nullptr;
    const DSBUFFERDESC stereoRing = Description(0, kRingBytes, &stereo);
    EXPECT_NE(device_->CreateSoundBuffer(&stereoRing, &other, nullptr), DS_OK);
    WAVEFORMATEX format = kStreamFormat;
    const DSBUFFERDESC secondRing = Description(0, kRingBytes, &format);
    EXPECT_NE(device_->CreateSoundBuffer(&secondRing, &other, nullptr), DS_OK) << "the player plays one ring";
    EXPECT_EQ(other, nullptr);
}

}  // namespace
