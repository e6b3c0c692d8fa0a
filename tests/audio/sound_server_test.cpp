// SoundServer against the scripted device: what Start asks of the device, which step's
// failure stops it, and the regions each Pump pass hands to the fill function.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/scripted/scripted_sound.h"
#include "audio/sound_server.h"

namespace {

using scripted::SoundCall;
using scripted::SoundOp;

HWND__ gWindow;

struct FillRegion {
    long offset;  // bytes into the ring
    DWORD bytes;
    bool operator==(const FillRegion&) const = default;
};

std::vector<FillRegion> gFills;

void RecordFill(int16_t* samples, DWORD bytes) {
    gFills.push_back({reinterpret_cast<uint8_t*>(samples) - scripted::SoundRingMemory(), bytes});
}

std::vector<SoundCall> CallsFrom(int first) {
    const scripted::SoundRecord& record = scripted::CurrentSoundRecord();
    return {record.calls + first, record.calls + record.callCount};
}

std::vector<SoundOp> OpsFrom(int first) {
    std::vector<SoundOp> ops;
    for (const SoundCall& call : CallsFrom(first)) ops.push_back(call.op);
    return ops;
}

// The pump thread stays held at its first device call, so the test makes every pass itself.
class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::SoundScript script;
        script.autoAdvanceBytes = 0;
        script.holdOtherThreads = true;
        scripted::StartSound(script);
        gFills.clear();
    }

    // Never deleted: the held pump thread keeps a pointer to it. Returns once that thread is
    // held, so that it cannot reach a later test's device.
    SoundServer& StartedServer(FillCallback fill = RecordFill) {
        const int held = scripted::HeldThreads();
        SoundServer* server = new SoundServer(&gWindow);
        EXPECT_TRUE(server->Start(fill));
        for (int wait = 0; wait < 5000 && scripted::HeldThreads() == held; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(scripted::HeldThreads(), held + 1) << "the pump thread never reached the device";
        return *server;
    }

    // One pass at the given play position; the fill regions it produced.
    std::vector<FillRegion> PassAt(SoundServer& server, DWORD play) {
        scripted::SetSoundPlayPosition(play);
        gFills.clear();
        EXPECT_TRUE(server.Pump());
        return gFills;
    }

    int CallCount() const { return scripted::CurrentSoundRecord().callCount; }
};

TEST_F(SoundServerTest, StartOpensTheDeviceWithTheStreamFormatAndLoopsTheRing) {
    SoundServer& server = StartedServer();
    EXPECT_TRUE(server.IsRunning());

    const std::vector<SoundCall> calls = CallsFrom(0);
    ASSERT_EQ(OpsFrom(0), (std::vector<SoundOp>{SoundOp::Create, SoundOp::SetCooperativeLevel, SoundOp::CreatePrimary,
                                                 SoundOp::SetFormat, SoundOp::CreateRing, SoundOp::Play}));
    for (const SoundCall& call : calls) EXPECT_EQ(call.result, DS_OK);

    EXPECT_TRUE(calls[0].nullDevice);
    EXPECT_TRUE(calls[0].nullOuter);

    EXPECT_EQ(calls[1].window, &gWindow);
    EXPECT_EQ(calls[1].level, 3u);

    const DSBUFFERDESC1& primary = calls[2].description;
    EXPECT_EQ(primary.dwSize, sizeof(DSBUFFERDESC1));
    EXPECT_EQ(primary.dwFlags, 0x4001u);
    EXPECT_EQ(primary.dwBufferBytes, 0u);
    EXPECT_EQ(primary.dwReserved, 0u);
    EXPECT_FALSE(calls[2].hasFormat);
    EXPECT_TRUE(calls[2].nullOuter);

    const SoundCall& ring = calls[4];
    EXPECT_EQ(ring.description.dwSize, sizeof(DSBUFFERDESC1));
    EXPECT_EQ(ring.description.dwFlags, 0x14000u);
    EXPECT_EQ(ring.description.dwBufferBytes, 8192u);
    EXPECT_EQ(ring.description.dwReserved, 0u);
    EXPECT_TRUE(ring.nullOuter);

    for (const SoundCall* call : {&calls[3], &calls[4]}) {
        SCOPED_TRACE(call == &calls[3] ? "primary SetFormat" : "ring format");
        ASSERT_TRUE(call->hasFormat);
        EXPECT_EQ(call->format.wFormatTag, 1);
        EXPECT_EQ(call->format.nChannels, 1);
        EXPECT_EQ(call->format.nSamplesPerSec, 44100u);
        EXPECT_EQ(call->format.nAvgBytesPerSec, 88200u);
        EXPECT_EQ(call->format.nBlockAlign, 2);
        EXPECT_EQ(call->format.wBitsPerSample, 16);
        EXPECT_EQ(call->format.cbSize, 0);
    }
    EXPECT_EQ(calls[3].buffer, scripted::SoundBuffer::Primary);

    EXPECT_EQ(calls[5].buffer, scripted::SoundBuffer::Ring);
    EXPECT_EQ(calls[5].reserved, 0u);
    EXPECT_EQ(calls[5].priority, 0u);
    EXPECT_EQ(calls[5].flags, static_cast<DWORD>(DSBPLAY_LOOPING));
}

TEST_F(SoundServerTest, EachStepOfStartThatFailsEndsItThereAndLeavesItStopped) {
    const SoundOp steps[] = {SoundOp::Create,    SoundOp::SetCooperativeLevel, SoundOp::CreatePrimary,
                             SoundOp::SetFormat, SoundOp::CreateRing,          SoundOp::Play};
    for (int step = 0; step < static_cast<int>(std::size(steps)); ++step) {
        SCOPED_TRACE(step);
        SetUp();
        scripted::FailSoundCalls(steps[step], 1);
        SoundServer server(&gWindow);
        EXPECT_FALSE(server.Start(RecordFill));
        EXPECT_FALSE(server.IsRunning());
        ASSERT_EQ(CallCount(), step + 1);
        const SoundCall last = CallsFrom(0).back();
        EXPECT_EQ(last.op, steps[step]);
        EXPECT_NE(last.result, DS_OK);
    }
}

struct PassCase {
    const char* name;
    std::vector<DWORD> earlierPasses;  // play positions of the passes before
    DWORD play;
    bool queryFails;
    std::vector<FillRegion> regions;
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class PumpRegions : public SoundServerTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PumpRegions, HandTheFillTheSpanPlayedSinceTheLastPassInRingOrder) {
    const PassCase& c = GetParam();
    SoundServer& server = StartedServer();
    for (DWORD play : c.earlierPasses) PassAt(server, play);

    if (c.queryFails) scripted::FailSoundCalls(SoundOp::GetCurrentPosition, 1);
    const int first = CallCount();
    EXPECT_EQ(PassAt(server, c.play), c.regions);

    // One lock of the whole span at the write cursor, then the same regions handed back.
    const std::vector<SoundCall> calls = CallsFrom(first);
    ASSERT_EQ(OpsFrom(first), (std::vector<SoundOp>{SoundOp::GetCurrentPosition, SoundOp::Lock, SoundOp::Unlock}));
    const SoundCall& lock = calls[1];
    const SoundCall& unlock = calls[2];
    DWORD total = 0;
    for (const FillRegion& region : c.regions) total += region.bytes;
    EXPECT_EQ(lock.offset, static_cast<DWORD>(c.regions.front().offset));
    EXPECT_EQ(lock.bytes, total);
    EXPECT_EQ(lock.flags, 0u);
    EXPECT_EQ(unlock.region1, lock.region1);
    EXPECT_EQ(unlock.bytes1, lock.bytes1);
    EXPECT_EQ(unlock.region2, lock.region2);
    EXPECT_EQ(unlock.bytes2, lock.bytes2);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, PumpRegions,
    ::testing::Values(
        PassCase{"FirstPassWholeRing", {}, 0, false, {{0, 8192}}},
        PassCase{"FirstPassWhatWasPlayed", {}, 3000, false, {{0, 3000}}},
        PassCase{"FirstPassQueryFails", {}, 3000, true, {{0, 8192}}},
        PassCase{"LaterPass", {0, 1764}, 3528, false, {{1764, 1764}}},
        PassCase{"SpanAcrossTheEnd", {0, 7000}, 500, false, {{7000, 1192}, {0, 500}}},
        PassCase{"EqualPositionsRefillAll", {0, 1764}, 1764, false, {{1764, 6428}, {0, 1764}}},
        PassCase{"LaterPassQueryFailsMeansZero", {0, 1764}, 5000, true, {{1764, 6428}}},
        PassCase{"SpanEndingAtTheEnd", {0, 4096}, 0, false, {{4096, 4096}}}),
    [](const ::testing::TestParamInfo<PassCase>& test) { return std::string(test.param.name); });

TEST_F(SoundServerTest, AFailingLockIsRestoredAndRestartedUntilItSucceeds) {
    SoundServer& server = StartedServer();
    scripted::FailSoundCalls(SoundOp::Lock, 3);
    const int first = CallCount();
    EXPECT_EQ(PassAt(server, 0), (std::vector<FillRegion>{{0, 8192}}));

    const std::vector<SoundOp> restart = {SoundOp::Lock, SoundOp::Restore, SoundOp::Play};
    std::vector<SoundOp> expected = {SoundOp::GetCurrentPosition};
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), restart.begin(), restart.end());
    expected.insert(expected.end(), {SoundOp::Lock, SoundOp::Unlock});
    EXPECT_EQ(OpsFrom(first), expected);
    for (const SoundCall& call : CallsFrom(first))
        if (call.op == SoundOp::Play) {
            EXPECT_EQ(call.buffer, scripted::SoundBuffer::Ring);
            EXPECT_EQ(call.flags, static_cast<DWORD>(DSBPLAY_LOOPING));
        }

    EXPECT_EQ(PassAt(server, 1764), (std::vector<FillRegion>{{0, 1764}}));
}

TEST_F(SoundServerTest, ARingThatCannotBeLockedGivesThePassUpAndTheNextPassCatchesUp) {
    SoundServer& server = StartedServer();
    PassAt(server, 0);

    scripted::FailSoundCalls(SoundOp::Lock, scripted::kAlways);
    const int first = CallCount();
    EXPECT_TRUE(PassAt(server, 1764).empty());
    int locks = 0;
    int restores = 0;
    for (const SoundCall& call : CallsFrom(first)) {
        EXPECT_NE(call.op, SoundOp::Unlock);
        locks += call.op == SoundOp::Lock;
        restores += call.op == SoundOp::Restore;
    }
    EXPECT_EQ(locks, kLockAttemptsPerPass);
    EXPECT_EQ(restores, kLockAttemptsPerPass - 1);

    // The write cursor stayed put: the span the failed pass missed is filled now.
    scripted::FailSoundCalls(SoundOp::Lock, 0);
    EXPECT_EQ(PassAt(server, 3528), (std::vector<FillRegion>{{0, 3528}}));
}

TEST_F(SoundServerTest, WithoutAFillFunctionThePassStillLocksAndAdvances) {
    SoundServer& server = StartedServer(nullptr);
    PassAt(server, 0);
    const int first = CallCount();
    PassAt(server, 2000);
    const std::vector<SoundCall> calls = CallsFrom(first);
    ASSERT_EQ(OpsFrom(first), (std::vector<SoundOp>{SoundOp::GetCurrentPosition, SoundOp::Lock, SoundOp::Unlock}));
    EXPECT_EQ(calls[1].offset, 0u);
    EXPECT_EQ(calls[1].bytes, 2000u);
    EXPECT_EQ(calls[2].region1, calls[1].region1);
}

TEST_F(SoundServerTest, AStopRequestEndsThePumpAfterThePassThatSeesIt) {
    SoundServer& server = StartedServer();
    EXPECT_TRUE(server.Pump());
    EXPECT_TRUE(server.IsRunning());

    server.RequestStop();
    scripted::SetSoundPlayPosition(1000);
    gFills.clear();
    EXPECT_FALSE(server.Pump());
    EXPECT_EQ(gFills, (std::vector<FillRegion>{{0, 1000}}));  // the pass itself is made
    EXPECT_FALSE(server.IsRunning());
}

}  // namespace
