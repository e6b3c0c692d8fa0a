// The whole show on the scripted platform when the sound device cannot be opened: one warning
// box from window creation, then the show runs to its end without touching the ring; and the
// open's deadline, which a slow server is given and a stuck one is not.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/scripted/scripted.h"
#include "platform/scripted/scripted_sound.h"
#include "platform/win32/sound_backend.h"

namespace {

using scripted::SoundOp;

constexpr double kExitAtMs = 3000;
constexpr unsigned kHangSeconds = 60;

int CountOps(SoundOp op) {
    const scripted::SoundRecord& record = scripted::CurrentSoundRecord();
    int count = 0;
    for (int i = 0; i < record.callCount && i < scripted::kMaxSoundCalls; ++i) count += record.calls[i].op == op;
    return count;
}

int TraceIndex(const scripted::Record& record, const char* operation) {
    for (int i = 0; i < record.traceCount; ++i)
        if (std::strcmp(record.trace[i], operation) == 0) return i;
    return -1;
}

// Runs the show to its end on the sound device started already, with Space pressed at kExitAtMs
// and any box dismissed after 1.5 s.
std::unique_ptr<scripted::Record> RunShowToItsEnd() {
    scripted::Script script;
    script.messageBoxMs = 1500;
    script.At(kExitAtMs, WM_KEYDOWN, VK_SPACE);
    auto record = std::make_unique<scripted::Record>();
    EXPECT_EQ(scripted::RunShow(script, record.get()), 0);
    return record;
}

std::unique_ptr<scripted::Record> RunShowFailing(SoundOp failing) {
    scripted::StartSound(scripted::SoundScript{});
    scripted::FailSoundCalls(failing, scripted::kAlways);
    return RunShowToItsEnd();
}

TEST(SoundFailurePath, EveryWayTheDeviceFailsToOpenShowsTheWarningOnceAndTheShowRunsOnSilent) {
    const SoundOp steps[] = {SoundOp::Create,    SoundOp::SetCooperativeLevel, SoundOp::CreatePrimary,
                             SoundOp::SetFormat, SoundOp::CreateRing,          SoundOp::Play};
    for (SoundOp step : steps) {
        SCOPED_TRACE(static_cast<int>(step));
        const std::unique_ptr<scripted::Record> record = RunShowFailing(step);

        ASSERT_EQ(record->boxCount, 1);
        const scripted::MessageBoxRecord& box = record->boxes[0];
        EXPECT_STREQ(box.text, "ERROR: Can't open the SoundServer.");
        EXPECT_STREQ(box.caption, "ERROR");
        EXPECT_EQ(box.type, static_cast<unsigned>(MB_ICONWARNING | MB_OK));

        // From window creation, before the window is shown.
        const int boxAt = TraceIndex(*record, "MessageBoxA");
        EXPECT_GT(boxAt, TraceIndex(*record, "CreateWindowExA"));
        EXPECT_LT(boxAt, TraceIndex(*record, "ShowWindow"));

        // The show went on after the box: it fell away on the exit request and ended.
        EXPECT_EQ(record->destroys, 1);
        EXPECT_GT(record->destroyAtMs, kExitAtMs);
        EXPECT_GT(record->presents, 100);

        // Nothing ever asked the device for a position or a region: no pump, no fill.
        EXPECT_EQ(CountOps(step), 1);
        EXPECT_EQ(CountOps(SoundOp::GetCurrentPosition), 0);
        EXPECT_EQ(CountOps(SoundOp::Lock), 0);
    }
}

// A sound server that never answers (PipeWire without its session manager): its open is given
// up at the deadline, and the show goes on as for any device that fails to open. The stuck call
// is left alone, and the show still ends at once after the fall.
TEST(SoundFailurePath, ADeviceWhoseOpenNeverReturnsIsGivenUpAtTheDeadline) {
    scripted::SoundScript sound;
    sound.openNeverReturns = true;
    scripted::StartSound(sound);
    const auto started = std::chrono::steady_clock::now();
    alarm(kHangSeconds);  // a show that waits on the open for ever ends the test here
    const std::unique_ptr<scripted::Record> record = RunShowToItsEnd();
    alarm(0);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(tookMs, kSoundOpenDeadlineMs) << "waited for the device as long as it may take";

    ASSERT_EQ(record->boxCount, 1);
    EXPECT_STREQ(record->boxes[0].text, "ERROR: Can't open the SoundServer.");
    EXPECT_LT(TraceIndex(*record, "MessageBoxA"), TraceIndex(*record, "ShowWindow"));
    EXPECT_EQ(record->destroys, 1);
    EXPECT_GT(record->destroyAtMs, kExitAtMs);
    const scripted::SoundRecord& calls = scripted::CurrentSoundRecord();
    ASSERT_EQ(calls.callCount, 1) << "nothing more asked of a device that never opened";
    EXPECT_EQ(calls.calls[0].op, SoundOp::Create);
    EXPECT_EQ(calls.calls[0].result, DSERR_NODRIVER);
}

// A sound server slow to answer, but within the deadline (a server starting up, PipeWire on a
// busy machine): the device opens and the song plays, with no box.
TEST(SoundFailurePath, ADeviceSlowToOpenWithinTheDeadlineOpens) {
    constexpr int kSlowOpenMs = 1200;
    scripted::SoundScript sound;
    sound.openMs = kSlowOpenMs;
    scripted::StartSound(sound);
    const std::unique_ptr<scripted::Record> record = RunShowToItsEnd();
    EXPECT_EQ(record->boxCount, 0) << "a device that answered in " << kSlowOpenMs << " ms was given up";
    EXPECT_EQ(CountOps(SoundOp::Play), 1);
    EXPECT_GT(CountOps(SoundOp::Lock), 0) << "the pump never filled the ring";
}

// Once an open has been given up, the server is still stuck in it: every later open is refused
// at once, without another thread left stuck beside the first, and the backend is told, so that
// nothing at the end waits on what the stuck call is inside of.
TEST(SoundFailurePath, AfterAnOpenGivenUpEveryLaterOpenIsRefusedAtOnce) {
    struct Seen {
        HRESULT first, second, third;
        bool stuckBefore, stuckAfter;
        int opensBegun;
    };
    auto* seen = static_cast<Seen*>(mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(seen, MAP_FAILED);
    std::fflush(nullptr);
    const pid_t child = fork();  // the stuck call stays with the process that made it
    if (child == 0) {
        alarm(kHangSeconds);
        scripted::SoundScript sound;
        sound.openNeverReturns = true;
        scripted::StartSound(sound);
        LPDIRECTSOUND device = nullptr;
        seen->stuckBefore = OwnSoundOpenStuck();
        seen->first = DirectSoundCreate(nullptr, &device, nullptr);
        seen->stuckAfter = OwnSoundOpenStuck();
        seen->second = DirectSoundCreate(nullptr, &device, nullptr);
        seen->third = DirectSoundCreate(nullptr, &device, nullptr);
        seen->opensBegun = scripted::OpensBegun();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(seen->stuckBefore);
    EXPECT_EQ(seen->first, DSERR_NODRIVER);
    EXPECT_TRUE(seen->stuckAfter) << "the backend is not told the open is still stuck";
    EXPECT_EQ(seen->second, DSERR_NODRIVER);
    EXPECT_EQ(seen->third, DSERR_NODRIVER);
    EXPECT_EQ(seen->opensBegun, 1) << "a later open was tried again, and left stuck too";
    munmap(seen, sizeof(Seen));
}

TEST(SoundFailurePath, AWorkingDeviceShowsNoBox) {
    scripted::StartSound(scripted::SoundScript{});
    scripted::Script script;
    script.At(kExitAtMs, WM_KEYDOWN, VK_SPACE);
    auto record = std::make_unique<scripted::Record>();
    EXPECT_EQ(scripted::RunShow(script, record.get()), 0);
    EXPECT_EQ(record->boxCount, 0);
    EXPECT_EQ(CountOps(SoundOp::Play), 1);
    EXPECT_EQ(record->destroys, 1);
}

}  // namespace
