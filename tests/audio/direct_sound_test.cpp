// Our DirectSound objects' own rules, whatever the backend: one ring, buffers only once the
// cooperative level is set, and an object released refuses every call. On the scripted
// backend, whose record says which calls came after a release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "audio/sound_server.h"
#include "tests/audio/buffer_description.h"
#include "platform/scripted/scripted_sound.h"
#include "platform/win32/sound_rules.h"

namespace {

using scripted::SoundOp;

HWND__ gWindow;

const scripted::SoundCall& LastCall() {
    const scripted::SoundRecord& record = scripted::CurrentSoundRecord();
    return record.calls[record.callCount - 1];
}

class DirectSoundObjects : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::StartSound(scripted::SoundScript{});
        ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
    }

    HRESULT MakeRing(LPDIRECTSOUNDBUFFER* ring) {
        const DSBUFFERDESC description = Description(DSBCAPS_GETCURRENTPOSITION2, kRingBytes, &format_);
        return device_->CreateSoundBuffer(&description, ring, nullptr);
    }
    HRESULT MakePrimary(LPDIRECTSOUNDBUFFER* primary) {
        const DSBUFFERDESC description = Description(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
        return device_->CreateSoundBuffer(&description, primary, nullptr);
    }

    LPDIRECTSOUND device_ = nullptr;
    WAVEFORMATEX format_ = kStreamFormat;
};

TEST_F(DirectSoundObjects, BuffersComeAfterTheCooperativeLevelAndThereIsOneRing) {
    LPDIRECTSOUNDBUFFER ring = nullptr;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    EXPECT_EQ(MakePrimary(&primary), sound_rules::kInvalidCall);
    EXPECT_EQ(MakeRing(&ring), sound_rules::kInvalidCall);
    EXPECT_EQ(ring, nullptr);

    ASSERT_EQ(device_->SetCooperativeLevel(&gWindow, DSSCL_EXCLUSIVE), DS_OK);
    ASSERT_EQ(MakePrimary(&primary), DS_OK);
    ASSERT_EQ(MakeRing(&ring), DS_OK);
    LPDIRECTSOUNDBUFFER second = nullptr;
    EXPECT_EQ(MakeRing(&second), sound_rules::kAllocated) << "nothing here mixes";
    EXPECT_EQ(second, nullptr);

    EXPECT_EQ(ring->Release(), 0u);
    ASSERT_EQ(MakeRing(&second), DS_OK) << "room for a new ring once the old one is gone";
    EXPECT_EQ(second, ring);
}

TEST_F(DirectSoundObjects, AnObjectReleasedRefusesEveryCall) {
    ASSERT_EQ(device_->SetCooperativeLevel(&gWindow, DSSCL_EXCLUSIVE), DS_OK);
    LPDIRECTSOUNDBUFFER primary = nullptr;
    LPDIRECTSOUNDBUFFER ring = nullptr;
    ASSERT_EQ(MakePrimary(&primary), DS_OK);
    ASSERT_EQ(MakeRing(&ring), DS_OK);
    ASSERT_EQ(ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    WAVEFORMATEX format = kStreamFormat;
    LPVOID region1 = nullptr, region2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    uint8_t* ringMemory = scripted::SoundRingMemory();
    struct Case {
        const char* name;
        std::function<HRESULT(LPDIRECTSOUNDBUFFER)> call;
    };
    const Case bufferCalls[] = {
        {"GetCurrentPosition", [](LPDIRECTSOUNDBUFFER b) { DWORD p, w; return b->GetCurrentPosition(&p, &w); }},
        {"SetFormat", [&](LPDIRECTSOUNDBUFFER b) { return b->SetFormat(&format); }},
        {"Play", [](LPDIRECTSOUNDBUFFER b) { return b->Play(0, 0, DSBPLAY_LOOPING); }},
        {"Lock",
         [&](LPDIRECTSOUNDBUFFER b) {
             region1 = region2 = ringMemory;
             bytes1 = bytes2 = 7;
             return b->Lock(0, 1024, &region1, &bytes1, &region2, &bytes2, 0);
         }},
        {"Unlock", [&](LPDIRECTSOUNDBUFFER b) { return b->Unlock(ringMemory, 1024, nullptr, 0); }},
        {"Restore", [](LPDIRECTSOUNDBUFFER b) { return b->Restore(); }},
        {"Stop", [](LPDIRECTSOUNDBUFFER b) { return b->Stop(); }},
        {"Release", [](LPDIRECTSOUNDBUFFER b) { return static_cast<HRESULT>(b->Release()); }},
    };

    EXPECT_EQ(ring->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
    for (LPDIRECTSOUNDBUFFER buffer : {ring, primary})
        for (const Case& c : bufferCalls) {
            SCOPED_TRACE(std::string(buffer == ring ? "ring " : "primary ") + c.name);
            const HRESULT result = c.call(buffer);
            EXPECT_TRUE(LastCall().afterRelease);
            if (LastCall().op == SoundOp::Release) {
                EXPECT_EQ(result, 0) << "no references left to give up";
                continue;
            }
            EXPECT_EQ(result, sound_rules::kInvalidCall);
            EXPECT_EQ(LastCall().result, sound_rules::kInvalidCall);
        }
    EXPECT_EQ(region1, nullptr) << "a refused Lock hands out nothing";
    EXPECT_EQ(bytes1, 0u);
    EXPECT_EQ(region2, nullptr);
    EXPECT_EQ(bytes2, 0u);

    // The device's last release takes it out of use too, and its buffers with it.
    LPDIRECTSOUNDBUFFER again = nullptr;
    ASSERT_EQ(MakeRing(&again), DS_OK);
    EXPECT_EQ(device_->Release(), 0u);
    EXPECT_EQ(again->Restore(), sound_rules::kInvalidCall) << "the ring went with the device";
    EXPECT_EQ(device_->SetCooperativeLevel(&gWindow, DSSCL_NORMAL), sound_rules::kInvalidCall);
    EXPECT_EQ(MakeRing(&again), sound_rules::kInvalidCall);
    EXPECT_EQ(device_->Release(), 0u);
    EXPECT_TRUE(LastCall().afterRelease);
}

// A backend starting afresh (a new test, a new recording) forgets the device whole: the next one
// has no cooperative level and one reference, there is room for a ring, and the memory Lock hands
// out holds nothing of the last ring.
TEST_F(DirectSoundObjects, ADeviceForgottenLeavesNothingOfItBehind) {
    ASSERT_EQ(device_->SetCooperativeLevel(&gWindow, DSSCL_EXCLUSIVE), DS_OK);
    LPDIRECTSOUNDBUFFER ring = nullptr;
    ASSERT_EQ(MakeRing(&ring), DS_OK);
    LPVOID region1 = nullptr, region2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    ASSERT_EQ(ring->Lock(0, kRingBytes, &region1, &bytes1, &region2, &bytes2, 0), DS_OK);
    std::memset(region1, 0x5A, bytes1);
    ASSERT_EQ(ring->Unlock(region1, bytes1, region2, bytes2), DS_OK);

    scripted::StartSound(scripted::SoundScript{});
    const uint8_t* memory = scripted::SoundRingMemory();
    EXPECT_TRUE(std::all_of(memory, memory + kMaxRingBytes, [](uint8_t byte) { return byte == 0; }));
    ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
    LPDIRECTSOUNDBUFFER fresh = nullptr;
    EXPECT_EQ(MakeRing(&fresh), sound_rules::kInvalidCall) << "a cooperative level left from before";
    ASSERT_EQ(device_->SetCooperativeLevel(&gWindow, DSSCL_EXCLUSIVE), DS_OK);
    EXPECT_EQ(MakeRing(&fresh), DS_OK) << "a ring left from before";
    EXPECT_EQ(device_->Release(), 0u) << "references left from before";
}

}  // namespace
