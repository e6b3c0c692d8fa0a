// DirectSound over the page's ring player, the test playing the player: it takes samples from
// the ring in the bridge and moves the play position, as the audio worklet does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "audio/sound_server.h"
#include "platform/web/web_bridge.h"
#include "platform/win32/sound_rules.h"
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

TEST_F(WebRing, PlaysOnlyOnceStarted) {
    EXPECT_EQ(gWebBridge.sound.ringBytes.load(), static_cast<int32_t>(kRingBytes)) << "the player knows the ring";
    ASSERT_EQ(ring_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(gWebBridge.sound.playing.load(), 1);
}

// Bytes the reported position is behind the player, in ring terms.
DWORD Behind(DWORD reported) {
    return (gWebBridge.sound.play.load() + kRingBytes - reported) % kRingBytes;
}

DWORD Reported(LPDIRECTSOUNDBUFFER ring, DWORD* write = nullptr) {
    DWORD play = 0, writeCursor = 0;
    EXPECT_EQ(ring->GetCurrentPosition(&play, &writeCursor), DS_OK);
    if (write) *write = writeCursor;
    return play;
}

TEST_F(WebRing, ThePositionRunsOnBetweenThePlayersBurstsButNeverPastIt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    DWORD write = 0;
    DWORD play = Reported(ring_, &write);
    EXPECT_EQ(Behind(play), 0u) << "caught up with the player while it took nothing";
    EXPECT_EQ(write, (play + 256) % kRingBytes) << "one render quantum ahead";

    PlayRing(2000);  // a burst of 4000 bytes, as the browser renders several quanta at once
    play = Reported(ring_);
    EXPECT_LE(Behind(play), 2048u) << "never far behind what the player has taken";
    DWORD last = Behind(play);
    for (int i = 0; i < 40 && last > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const DWORD behind = Behind(Reported(ring_));
        EXPECT_LT(behind, last) << "moved on in time without a new burst";
        EXPECT_LT(behind, kRingBytes / 2) << "and never past the player";
        last = behind;
    }
    EXPECT_EQ(last, 0u) << "up with the player after 80 ms";
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(Behind(Reported(ring_)), 0u) << "a player that takes nothing is not run past";
    }

    PlayRing(4000);  // past the end of the ring: the position wraps with the player's
    EXPECT_EQ(Behind(Reported(ring_)), 2048u) << "at most this far behind, even after a long burst";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Behind(Reported(ring_)), 0u) << "2048 bytes are 23 ms of the stream";
}

TEST_F(WebRing, WhatIsUnlockedIsWhatThePlayerTakesInRingOrder) {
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

    const std::vector<int16_t> played = ReadRing(kRingBytes - 100, 150);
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

TEST_F(WebRing, StoppedThePlayerFallsSilentReleasedANewRingStartsAtItsBeginning) {
    ASSERT_EQ(ring_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    PlayRing(1000);
    ASSERT_EQ(ring_->Stop(), DS_OK);
    EXPECT_EQ(gWebBridge.sound.playing.load(), 0) << "the player plays silence";
    EXPECT_EQ(ring_->Release(), 0u);
    EXPECT_EQ(gWebBridge.sound.ringBytes.load(), 0) << "the player finds no ring";

    WAVEFORMATEX format = kStreamFormat;
    const DSBUFFERDESC description = Description(DSBCAPS_GETCURRENTPOSITION2, kRingBytes, &format);
    ASSERT_EQ(device_->CreateSoundBuffer(&description, &ring_, nullptr), DS_OK) << "room for a new ring";
    EXPECT_EQ(gWebBridge.sound.play.load(), 0);
    EXPECT_EQ(gWebBridge.sound.consumed.load(), 0u);
    DWORD play = 99, write = 0;
    ASSERT_EQ(ring_->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u) << "the first pass of a new pump fills the whole ring";
}

TEST_F(WebRing, EachReferenceIsReleasedOnItsOwn) {
    LPDIRECTSOUND again = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &again, nullptr), DS_OK);
    ASSERT_EQ(DirectSoundCreate(nullptr, &again, nullptr), DS_OK);
    const ULONG left = again->Release();
    EXPECT_GE(left, 2u) << "this test's second and the fixture's";
    EXPECT_EQ(again->Release(), left - 1);

    const DSBUFFERDESC primary = Description(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
    LPDIRECTSOUNDBUFFER first = nullptr, second = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&primary, &first, nullptr), DS_OK);
    ASSERT_EQ(device_->CreateSoundBuffer(&primary, &second, nullptr), DS_OK);
    EXPECT_EQ(first->Stop(), DS_OK) << "the primary buffer plays whenever the ring does";
    const ULONG primaryLeft = second->Release();
    EXPECT_EQ(first->Release(), primaryLeft - 1);
    EXPECT_EQ(first->Stop(), sound_rules::kInvalidCall) << "nothing is done with a buffer released";
}

}  // namespace
