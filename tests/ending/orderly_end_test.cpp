// The end of the show on the scripted platform: once the frame loop is over, the pump thread has
// ended and the ring, the primary buffer and the device are released, in that order, before
// WinMain returns; with a working device, with one that failed to open, and with one lost on the
// way. The device answers the pump slowly, so a pump left running at the end would be caught
// inside it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/scripted/scripted.h"
#include "platform/scripted/scripted_sound.h"

namespace {

using scripted::SoundBuffer;
using scripted::SoundCall;
using scripted::SoundOp;

constexpr double kExitAtMs = 1500;     // virtual
constexpr int kPumpCallMs = 4;         // real, each device call the pump makes
constexpr int kCallsBeforeGoingOn = 12;  // pump calls waited for before the show goes on
constexpr int kWaitForPumpMs = 5000;   // real, at most

struct Released {
    SoundOp op;
    SoundBuffer buffer;
    bool operator==(const Released&) const = default;
};

void PrintTo(const Released& r, std::ostream* out) {
    *out << (r.op == SoundOp::Stop ? "Stop" : r.op == SoundOp::Release ? "Release" : "other") << "("
         << (r.buffer == SoundBuffer::Ring ? "ring" : r.buffer == SoundBuffer::Primary ? "primary" : "device") << ")";
}

const std::vector<Released> kEverything = {{SoundOp::Stop, SoundBuffer::Ring},
                                           {SoundOp::Release, SoundBuffer::Ring},
                                           {SoundOp::Release, SoundBuffer::Primary},
                                           {SoundOp::Release, SoundBuffer::None}};

struct EndCase {
    const char* name;
    UINT ending;           // WM_LBUTTONDOWN, or scripted::kSystemClose
    SoundOp failing;       // Create..Play: fails at start; Lock or GetCurrentPosition: lost mid-run
    bool failsAtStart;
    std::vector<Released> released;  // what the end stops and releases, in order
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

// Set before the show is forked; its copy in the child tells the frame hook what to do.
const EndCase* gCase;

int PumpCallsAfter(int first) {
    const scripted::SoundRecord& record = scripted::CurrentSoundRecord();
    int count = 0;
    for (int i = first; i < record.callCount; ++i)
        if (const SoundCall* call = record.Kept(i)) count += call->otherThread;
    return count;
}

// Holds the show's main thread (in real time) until the pump has been at work for a while.
void WaitForPump() {
    const int from = scripted::OtherThreadCalls();
    for (int waited = 0; waited < kWaitForPumpMs && scripted::OtherThreadCalls() - from < kCallsBeforeGoingOn; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs in the show: lets the pump work, then takes the device away if the case says so.
void DuringTheShow(scripted::Record&, int moveIndex) {
    if (gCase->failsAtStart || moveIndex != 20) return;
    WaitForPump();
    if (gCase->failing == SoundOp::Lock || gCase->failing == SoundOp::GetCurrentPosition) {
        scripted::FailSoundCalls(gCase->failing, scripted::kAlways);
        scripted::FailSoundCalls(SoundOp::Restore, scripted::kAlways);
        WaitForPump();
    }
}

class OrderlyEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(OrderlyEnd, ThePumpEndsThenTheRingAndDeviceAreReleasedBeforeWinMainReturns) {
    const EndCase& c = GetParam();
    gCase = &c;
    scripted::SoundScript sound;
    sound.otherThreadCallMs = kPumpCallMs;
    scripted::StartSound(sound);
    if (c.failsAtStart) scripted::FailSoundCalls(c.failing, scripted::kAlways);

    scripted::Script script;
    script.frameHook = DuringTheShow;
    if (c.ending == scripted::kSystemClose)
        script.At(kExitAtMs, scripted::kSystemClose);
    else
        script.At(kExitAtMs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    auto record = std::make_unique<scripted::Record>();
    const int exitCode = scripted::RunShow(script, record.get());

    // The show itself ends as before.
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(record->destroys, 1);
    EXPECT_EQ(record->boxCount, c.failsAtStart ? 1 : 0);
    ASSERT_TRUE(record->returned);

    // No thread of ours is left, and nothing touched the device after WinMain returned.
    const scripted::SoundRecord& calls = scripted::CurrentSoundRecord();
    EXPECT_EQ(record->threadsRunningAtReturn, 0);
    EXPECT_EQ(calls.callCount, record->soundCallsAtReturn);

    // The last calls before the return are the end's, from the main thread, in order; so the
    // pump's last call came before them.
    const int teardownFrom = record->soundCallsAtReturn - static_cast<int>(c.released.size());
    std::vector<Released> seen;
    for (int i = teardownFrom; i < record->soundCallsAtReturn; ++i) {
        const SoundCall* call = calls.Kept(i);
        ASSERT_NE(call, nullptr);
        seen.push_back({call->op, call->buffer});
        EXPECT_FALSE(call->otherThread) << "call " << i;
        EXPECT_FALSE(call->afterRelease) << "call " << i;
        EXPECT_EQ(call->result, DS_OK) << "call " << i;
        if (call->op == SoundOp::Release) {
            EXPECT_EQ(call->references, 0u) << "call " << i;
        }
    }
    EXPECT_EQ(seen, c.released);
    for (int i = 0; i < teardownFrom; ++i) {
        const SoundCall* call = calls.Kept(i);
        if (call == nullptr) continue;  // between the first and the last calls kept
        EXPECT_NE(call->op, SoundOp::Release) << "call " << i;
        EXPECT_NE(call->op, SoundOp::Stop) << "call " << i;
        EXPECT_FALSE(call->afterRelease) << "call " << i;
    }

    // The pump worked whenever the device opened, and never when it did not.
    if (c.failsAtStart)
        EXPECT_EQ(PumpCallsAfter(0), 0);
    else
        EXPECT_GE(PumpCallsAfter(0), kCallsBeforeGoingOn);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, OrderlyEnd,
    ::testing::Values(
        EndCase{"AfterTheFall", WM_LBUTTONDOWN, SoundOp::Create, false, kEverything},
        EndCase{"ClosedByTheSystem", scripted::kSystemClose, SoundOp::Create, false, kEverything},
        EndCase{"NoDevice", WM_LBUTTONDOWN, SoundOp::Create, true, {}},
        EndCase{"LevelRefused", WM_LBUTTONDOWN, SoundOp::SetCooperativeLevel, true, {{SoundOp::Release, SoundBuffer::None}}},
        EndCase{"NoPrimary", WM_LBUTTONDOWN, SoundOp::CreatePrimary, true, {{SoundOp::Release, SoundBuffer::None}}},
        EndCase{"FormatRefused", WM_LBUTTONDOWN, SoundOp::SetFormat, true,
                {{SoundOp::Release, SoundBuffer::Primary}, {SoundOp::Release, SoundBuffer::None}}},
        EndCase{"NoRing", WM_LBUTTONDOWN, SoundOp::CreateRing, true,
                {{SoundOp::Release, SoundBuffer::Primary}, {SoundOp::Release, SoundBuffer::None}}},
        EndCase{"RingWillNotPlay", WM_LBUTTONDOWN, SoundOp::Play, true, kEverything},
        EndCase{"RingLostMidRun", WM_LBUTTONDOWN, SoundOp::Lock, false, kEverything},
        EndCase{"PositionLostMidRun", scripted::kSystemClose, SoundOp::GetCurrentPosition, false, kEverything}),
    [](const ::testing::TestParamInfo<EndCase>& test) { return std::string(test.param.name); });

// A pump that never comes back from the device: the end waits for it a while, then leaves the
// device alone (releasing it under the pump would be the crash) and the show still ends.
TEST(OrderlyEndStuckPump, LeavesTheDeviceToTheProcessAndStillEnds) {
    scripted::SoundScript sound;
    sound.holdOtherThreads = true;
    scripted::StartSound(sound);
    scripted::Script script;
    script.At(kExitAtMs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    auto record = std::make_unique<scripted::Record>();
    EXPECT_EQ(scripted::RunShow(script, record.get()), 0);
    ASSERT_TRUE(record->returned);
    EXPECT_EQ(record->threadsRunningAtReturn, 1);
    const scripted::SoundRecord& calls = scripted::CurrentSoundRecord();
    for (int i = 0; i < calls.callCount; ++i) {
        const SoundCall* call = calls.Kept(i);
        ASSERT_NE(call, nullptr);
        EXPECT_NE(call->op, SoundOp::Release) << "call " << i;
        EXPECT_NE(call->op, SoundOp::Stop) << "call " << i;
    }
}

}  // namespace
