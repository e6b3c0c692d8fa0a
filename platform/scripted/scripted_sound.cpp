// The scripted backend's ring player, which nobody plays (the position is the script's), and
// its watcher: every DirectSound call recorded with its arguments, and failures on request.
#include "platform/scripted/scripted_sound.h"

#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace scripted {
namespace {

constexpr HRESULT kScriptedFailure = DSERR_GENERIC;

// The script and the player: set by StartSound on the test's thread, read by the device's
// callers after it (the pump thread is started later).
struct Player {
    SoundScript script;
    std::thread::id owner{};  // the thread that created the device
    DWORD ringBytes = 0;      // 0 while there is no ring
};
Player gPlayer;

// Any thread, at any time; cleared for each script.
struct Watch {
    std::atomic<DWORD> play;
    std::atomic<int> failures[kSoundOpCount];
    std::atomic<int> otherThreadCalls;
    std::atomic<int> opensBegun;

    // Atomics take no fresh Watch in one assignment: this is the one place each is cleared.
    void Clear() {
        play.store(0);
        for (std::atomic<int>& left : failures) left.store(0);
        otherThreadCalls.store(0);
        opensBegun.store(0);
    }
};
Watch gWatch;
std::atomic<int> gHeldThreads;  // never cleared: a held thread stays held

SoundRecord& Record() {
    // Shared with forked children, so a test sees what a show run by RunShow did.
    static SoundRecord* const record = [] {
        void* shared = mmap(nullptr, sizeof(SoundRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        static SoundRecord local;
        return shared == MAP_FAILED ? &local : static_cast<SoundRecord*>(shared);
    }();
    return *record;
}

bool IsOtherThread() { return gPlayer.owner != std::thread::id() && std::this_thread::get_id() != gPlayer.owner; }

void HoldIfOtherThread() {
    if (std::this_thread::get_id() == gPlayer.owner) return;
    if (gPlayer.script.otherThreadCallMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(gPlayer.script.otherThreadCallMs));
    if (!gPlayer.script.holdOtherThreads) return;
    gHeldThreads.fetch_add(1);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool ShouldFail(SoundOp op) {
    std::atomic<int>& failures = gWatch.failures[static_cast<int>(op)];
    int left = failures.load();
    if (left == kAlways) return true;
    while (left > 0)
        if (failures.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

// Each call is numbered as it begins and kept in the record once it returns, so that whatever
// the call filled in is there, under the number it got when it began.
class Recorder final : public SoundCallWatcher {
public:
    int Begins(const DirectSoundCall& call) override {
        if (call.op == SoundOp::Create) gPlayer.owner = std::this_thread::get_id();
        HoldIfOtherThread();
        if (IsOtherThread()) gWatch.otherThreadCalls.fetch_add(1);
        return Record().callCount++;
    }

    HRESULT Admit(const DirectSoundCall& call) override { return ShouldFail(call.op) ? kScriptedFailure : DS_OK; }

    void Ends(int number, const DirectSoundCall& call) override {
        SoundRecord& record = Record();
        SoundCall made{call, IsOtherThread()};
        if (number < kMaxSoundCalls) record.calls[number] = made;
        record.lastCalls[number % kLastSoundCalls] = made;
    }
};
Recorder gRecorder;

}  // namespace

void StartSound(const SoundScript& script) {
    gPlayer = Player{.script = script};
    gWatch.Clear();
    std::memset(static_cast<void*>(&Record()), 0, sizeof(SoundRecord));
    OwnForgetSound();
    OwnWatchSoundCalls(&gRecorder);
}

SoundRecord& CurrentSoundRecord() { return Record(); }

void SetSoundPlayPosition(DWORD bytes) { gWatch.play.store(bytes); }

void FailSoundCalls(SoundOp op, int count) { gWatch.failures[static_cast<int>(op)].store(count); }

int HeldThreads() { return gHeldThreads.load(); }

int OtherThreadCalls() { return gWatch.otherThreadCalls.load(); }

int OpensBegun() { return gWatch.opensBegun.load(); }

uint8_t* SoundRingMemory() { return OwnSoundRingMemory(); }

}  // namespace scripted

using namespace scripted;

namespace {

// NOTE: runs on a thread of its own (OwnOpenWithin).
bool OpenScripted(void*) {
    gWatch.opensBegun.fetch_add(1);
    while (gPlayer.script.openNeverReturns) std::this_thread::sleep_for(std::chrono::hours(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(gPlayer.script.openMs));
    return true;
}

}  // namespace

bool BackendSoundOpen() { return OwnOpenWithin(OpenScripted, nullptr, kSoundOpenDeadlineMs); }
void BackendSoundClose() {}
bool BackendSoundLost() { return false; }

void BackendRingBegin(DWORD bytes) { gPlayer.ringBytes = bytes; }
void BackendRingEnd() { gPlayer.ringBytes = 0; }
void BackendRingPlay() {}
void BackendRingStop() {}
void BackendRingPublish(const uint8_t*, DWORD, DWORD, DWORD, DWORD) {}

// Where the test put it; then it moves on as the script says.
DWORD BackendRingPlayCursor() {
    const DWORD play = gWatch.play.load();
    if (gPlayer.script.autoAdvanceBytes > 0 && gPlayer.ringBytes != 0)
        gWatch.play.store((play + gPlayer.script.autoAdvanceBytes) % gPlayer.ringBytes);
    return play;
}

DWORD BackendRingWriteLead() { return kWriteLeadBytes; }
