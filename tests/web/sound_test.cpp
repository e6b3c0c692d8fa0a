// DirectSound over the page's ring player, the test playing the player: it takes samples from
// the ring in the bridge and moves the play position, as the audio worklet does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/sound_server.h"
#include "tests/audio/buffer_description.h"
#include "platform/backend_shared/play_clock.h"
#include "platform/web/web_bridge.h"
#include "platform/win32/backend.h"
#include "platform/win32/sound_rules.h"
#include "tests/web/ring_player_stand_in.h"

namespace {

HWND__ gWindow;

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

// A report with the clock read on either side: the position reported can only have run on at
// the stream's rate over the time between two such, however the test is scheduled.
struct Timed {
    DWORD play;
    uint64_t before, after;  // us
};

Timed TimedReport(LPDIRECTSOUNDBUFFER ring) {
    Timed t;
    t.before = BackendMonotonicNow() / 10;
    t.play = Reported(ring);
    t.after = BackendMonotonicNow() / 10;
    return t;
}

long StreamBytesIn(uint64_t micros) { return static_cast<long>(micros * kStreamFormat.nAvgBytesPerSec / 1000000); }

// Between two reports, the position moved on by what the stream plays in the time between (at
// most by less than a ring: the pump could not tell more from a short move). `free`: it was not
// held back by the player meanwhile, so it moved by no less either.
void ExpectMovedAtTheStreamsRate(const Timed& from, const Timed& to, long moved, bool free) {
    const long ring = static_cast<long>(kRingBytes);
    EXPECT_LE(moved, std::min(StreamBytesIn(to.after - from.before) + 2, ring - 2)) << "about 88 bytes a millisecond";
    if (free) {
        EXPECT_GE(moved, std::min(StreamBytesIn(to.before - from.after) - 2, ring - 2));
    }
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST_F(WebRing, ThePositionRunsAtTheStreamsRateBetweenThePlayersBurstsButNeverPastIt) {
    DWORD write = 0;
    EXPECT_EQ(Reported(ring_, &write), 0u) << "a player that has taken nothing has not begun";
    EXPECT_EQ(write, 256u) << "one render quantum ahead";
    PlayRing(128);
    EXPECT_EQ(Behind(Reported(ring_)), kDueReserveBytes) << "begun, it starts just behind the player";
    SleepMs(10);

    PlayRing(2000);  // a burst of 4000 bytes, as the browser renders several quanta at once
    Timed last = TimedReport(ring_);
    EXPECT_LE(Behind(last.play), 2048u) << "never further behind what the player has taken";
    // It catches up at the stream's rate (1,984 bytes in about 22 ms), up to the reserve.
    Timed caughtUp{};
    for (int i = 0; i < 8 && caughtUp.after == 0; ++i) {
        SleepMs(5);
        const Timed next = TimedReport(ring_);
        const DWORD behind = Behind(next.play);
        EXPECT_GE(behind, kDueReserveBytes) << "never nearer the player than the reserve while it keeps up";
        ExpectMovedAtTheStreamsRate(last, next, static_cast<long>(Behind(last.play)) - behind,
                                    behind > kDueReserveBytes);
        if (behind == kDueReserveBytes) caughtUp = next;
        last = next;
    }
    ASSERT_NE(caughtUp.after, 0u) << "up with the player, as near as the reserve";
    // While the player is late (within the grace, which a busy machine may overrun here), a
    // sample a report, and never past the player.
    DWORD behind = kDueReserveBytes;
    for (int i = 0; i < 3; ++i) {
        SleepMs(5);
        const Timed next = TimedReport(ring_);
        if (next.after - caughtUp.before > 80000) break;
        EXPECT_EQ(Behind(next.play), behind - 2);
        behind -= 2;
    }

    // A player that takes nothing past the grace has stalled: the position runs on past it at the
    // stream's rate, and the player is to resume from there.
    SleepMs(150);
    last = TimedReport(ring_);
    SleepMs(10);
    const Timed next = TimedReport(ring_);
    ExpectMovedAtTheStreamsRate(last, next, static_cast<long>(next.play + kRingBytes - last.play) % kRingBytes, true);
    const uint32_t resumeAt = gWebBridge.sound.resumeAt.load();
    EXPECT_EQ(resumeAt * 2 % kRingBytes, next.play);
    EXPECT_GT(static_cast<int32_t>(resumeAt - gWebBridge.sound.consumed.load()), 0);

    PlayRing(4000);  // from where the position ran on, and past the end of the ring
    EXPECT_EQ(gWebBridge.sound.consumed.load(), resumeAt + 4000) << "the player resumed from the position";
    EXPECT_EQ(Behind(Reported(ring_)), 2048u) << "at most this far behind, even after a long burst";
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
