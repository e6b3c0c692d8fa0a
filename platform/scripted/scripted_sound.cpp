// The scripted sound device: DirectSound over a ring in memory, with failures on request and
// a record of every call.
#include "platform/scripted/scripted_sound.h"

#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace scripted {
namespace {

constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x88780032u);       // DSERR_INVALIDCALL
constexpr HRESULT kPriorityNeeded = static_cast<HRESULT>(0x88780046u);    // DSERR_PRIOLEVELNEEDED
constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110u);     // CLASS_E_NOAGGREGATION
constexpr HRESULT kScriptedFailure = DSERR_GENERIC;
constexpr DWORD kMinRingBytes = 4;

SoundScript gScript;
std::thread::id gOwner;  // the thread that created the device
DWORD gLevel;            // cooperative level; 0 until set
DWORD gRingBytes;        // 0 until the ring is created
uint8_t gRing[kMaxRingBytes];
std::atomic<DWORD> gPlay;
std::atomic<int> gFailures[kSoundOpCount];
std::atomic<int> gHeldThreads;  // never reset: a held thread stays held
std::atomic<int> gOtherThreadCalls;

SoundRecord& Record() {
    // Shared with forked children, so a test sees what a show run by RunShow did.
    static SoundRecord* const record = [] {
        void* shared = mmap(nullptr, sizeof(SoundRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        static SoundRecord local;
        return shared == MAP_FAILED ? &local : static_cast<SoundRecord*>(shared);
    }();
    return *record;
}

void HoldIfOtherThread() {
    if (std::this_thread::get_id() == gOwner) return;
    if (gScript.otherThreadCallMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gScript.otherThreadCallMs));
    if (!gScript.holdOtherThreads) return;
    gHeldThreads.fetch_add(1);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool ShouldFail(SoundOp op) {
    std::atomic<int>& failures = gFailures[static_cast<int>(op)];
    int left = failures.load();
    if (left == kAlways) return true;
    while (left > 0)
        if (failures.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

// One call as it is made; kept in the record once it returns, so that whatever the call filled
// in is there, under the number it got when it began.
struct RecordedCall : SoundCall {
    RecordedCall(SoundOp operation, SoundBuffer on) : SoundCall{}, index(Record().callCount++) {
        op = operation;
        buffer = on;
        otherThread = gOwner != std::thread::id() && std::this_thread::get_id() != gOwner;
        if (otherThread) gOtherThreadCalls.fetch_add(1);
    }
    ~RecordedCall() {
        SoundRecord& record = Record();
        const SoundCall& made = *this;
        if (index < kMaxSoundCalls) record.calls[index] = made;
        record.lastCalls[index % kLastSoundCalls] = made;
    }
    RecordedCall(const RecordedCall&) = delete;
    RecordedCall& operator=(const RecordedCall&) = delete;

    const int index;
};

// The result of a call: what the device would say, or the scripted failure if one is due.
HRESULT Finish(SoundCall& call, HRESULT natural) {
    call.result = natural == DS_OK && ShouldFail(call.op) ? kScriptedFailure : natural;
    return call.result;
}

bool IsStreamablePcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nSamplesPerSec > 0 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

bool IsInRing(LPVOID address, DWORD bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(address);
    return p >= gRing && p + bytes <= gRing + gRingBytes;
}

// Every device object counts its references: 1 when made, none once released. A call on an
// object with none left is refused and marked, so a use after release shows in the record.
class Counted {
public:
    void Made() { references_.store(1); }
    void Forget() { references_.store(0); }

    bool RefuseIfReleased(SoundCall& call) {
        if (references_.load() > 0) return false;
        call.afterRelease = true;
        call.result = kInvalidCall;
        return true;
    }

    ULONG Release(SoundCall& call) {
        if (RefuseIfReleased(call)) return 0;
        call.references = static_cast<DWORD>(references_.fetch_sub(1) - 1);
        call.result = DS_OK;
        return call.references;
    }

private:
    std::atomic<int> references_{0};
};

class ScriptedBuffer final : public IDirectSoundBuffer, public Counted {
public:
    explicit ScriptedBuffer(SoundBuffer kind) : kind_(kind) {}

    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::GetCurrentPosition, kind_);
        if (RefuseIfReleased(call)) return call.result;
        if (kind_ != SoundBuffer::Ring || gRingBytes == 0) return Finish(call, kInvalidCall);
        const DWORD play = gPlay.load();
        if (gScript.autoAdvanceBytes > 0) gPlay.store((play + gScript.autoAdvanceBytes) % gRingBytes);
        call.play = play;
        call.write = (play + kWriteLeadBytes) % gRingBytes;
        // Written even when the call fails, so a caller that ignores the result is caught.
        if (playCursor) *playCursor = call.play;
        if (writeCursor) *writeCursor = call.write;
        return Finish(call, DS_OK);
    }

    HRESULT SetFormat(LPCWAVEFORMATEX format) override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::SetFormat, kind_);
        if (RefuseIfReleased(call)) return call.result;
        if (format) {
            call.hasFormat = true;
            call.format = *format;
        }
        if (kind_ != SoundBuffer::Primary) return Finish(call, kInvalidCall);
        if (gLevel < DSSCL_PRIORITY) return Finish(call, kPriorityNeeded);
        if (format == nullptr || !IsStreamablePcm(*format)) return Finish(call, DSERR_INVALIDPARAM);
        return Finish(call, DS_OK);
    }

    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::Play, kind_);
        if (RefuseIfReleased(call)) return call.result;
        call.reserved = reserved;
        call.priority = priority;
        call.flags = flags;
        return Finish(call, reserved == 0 ? DS_OK : DSERR_INVALIDPARAM);
    }

    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2, LPDWORD audioBytes2,
                 DWORD flags) override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::Lock, kind_);
        call.offset = offset;
        call.bytes = bytes;
        call.flags = flags;
        if (audio1) *audio1 = nullptr;
        if (audioBytes1) *audioBytes1 = 0;
        if (audio2) *audio2 = nullptr;
        if (audioBytes2) *audioBytes2 = 0;
        if (RefuseIfReleased(call)) return call.result;
        if (kind_ != SoundBuffer::Ring || audio1 == nullptr || audioBytes1 == nullptr || offset >= gRingBytes ||
            bytes == 0 || bytes > gRingBytes || flags != 0)
            return Finish(call, DSERR_INVALIDPARAM);
        const DWORD firstBytes = bytes < gRingBytes - offset ? bytes : gRingBytes - offset;
        const bool wraps = firstBytes < bytes;
        if (wraps && (audio2 == nullptr || audioBytes2 == nullptr)) return Finish(call, DSERR_INVALIDPARAM);
        if (Finish(call, DS_OK) != DS_OK) return call.result;

        call.region1 = gRing + offset;
        call.bytes1 = firstBytes;
        if (wraps) {
            call.region2 = gRing;
            call.bytes2 = bytes - firstBytes;
        }
        *audio1 = call.region1;
        *audioBytes1 = call.bytes1;
        if (audio2) *audio2 = call.region2;
        if (audioBytes2) *audioBytes2 = call.bytes2;
        return DS_OK;
    }

    HRESULT Unlock(LPVOID audio1, DWORD audioBytes1, LPVOID audio2, DWORD audioBytes2) override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::Unlock, kind_);
        if (RefuseIfReleased(call)) return call.result;
        call.region1 = audio1;
        call.bytes1 = audioBytes1;
        call.region2 = audio2;
        call.bytes2 = audioBytes2;
        const bool valid = kind_ == SoundBuffer::Ring && IsInRing(audio1, audioBytes1) &&
                           (audio2 == nullptr || IsInRing(audio2, audioBytes2));
        return Finish(call, valid ? DS_OK : DSERR_INVALIDPARAM);
    }

    HRESULT Restore() override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::Restore, kind_);
        if (RefuseIfReleased(call)) return call.result;
        return Finish(call, DS_OK);
    }

    HRESULT Stop() override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::Stop, kind_);
        if (RefuseIfReleased(call)) return call.result;
        return Finish(call, DS_OK);
    }

    ULONG Release() override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::Release, kind_);
        return Counted::Release(call);
    }

private:
    SoundBuffer kind_;
};

ScriptedBuffer gPrimary(SoundBuffer::Primary);
ScriptedBuffer gRingBuffer(SoundBuffer::Ring);

class ScriptedDevice final : public IDirectSound, public Counted {
public:
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
        HoldIfOtherThread();
        const bool primary = description != nullptr && (description->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
        RecordedCall call(primary ? SoundOp::CreatePrimary : SoundOp::CreateRing,
                                  primary ? SoundBuffer::Primary : SoundBuffer::Ring);
        call.nullOuter = outer == nullptr;
        if (RefuseIfReleased(call)) {
            if (buffer) *buffer = nullptr;
            return call.result;
        }
        if (buffer) *buffer = nullptr;
        if (description == nullptr || buffer == nullptr) return Finish(call, DSERR_INVALIDPARAM);
        std::memcpy(&call.description, description, sizeof call.description);
        if (description->lpwfxFormat) {
            call.hasFormat = true;
            call.format = *description->lpwfxFormat;
        }
        if (outer != nullptr) return Finish(call, kNoAggregation);
        if (description->dwSize != sizeof(DSBUFFERDESC1) && description->dwSize != sizeof(DSBUFFERDESC))
            return Finish(call, DSERR_INVALIDPARAM);
        if (gLevel == 0) return Finish(call, kInvalidCall);
        if (primary) {
            if (description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr)
                return Finish(call, DSERR_INVALIDPARAM);
            if (Finish(call, DS_OK) == DS_OK) {
                gPrimary.Made();
                *buffer = &gPrimary;
            }
            return call.result;
        }
        if (description->lpwfxFormat == nullptr || !IsStreamablePcm(*description->lpwfxFormat) ||
            description->dwBufferBytes < kMinRingBytes || description->dwBufferBytes > kMaxRingBytes)
            return Finish(call, DSERR_INVALIDPARAM);
        if (Finish(call, DS_OK) == DS_OK) {
            gRingBytes = description->dwBufferBytes;
            gRingBuffer.Made();
            *buffer = &gRingBuffer;
        }
        return call.result;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::SetCooperativeLevel, SoundBuffer::None);
        call.window = window;
        call.level = level;
        if (RefuseIfReleased(call)) return call.result;
        if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return Finish(call, DSERR_INVALIDPARAM);
        if (Finish(call, DS_OK) == DS_OK) gLevel = level;
        return call.result;
    }

    ULONG Release() override {
        HoldIfOtherThread();
        RecordedCall call(SoundOp::Release, SoundBuffer::None);
        return Counted::Release(call);
    }
};

ScriptedDevice gDevice;

}  // namespace

void StartSound(const SoundScript& script) {
    gScript = script;
    gOwner = std::thread::id();
    gLevel = 0;
    gRingBytes = 0;
    std::memset(gRing, 0, sizeof gRing);
    gPlay.store(0);
    gOtherThreadCalls.store(0);
    gDevice.Forget();
    gPrimary.Forget();
    gRingBuffer.Forget();
    for (std::atomic<int>& failures : gFailures) failures.store(0);
    std::memset(static_cast<void*>(&Record()), 0, sizeof(SoundRecord));
}

SoundRecord& CurrentSoundRecord() { return Record(); }

void SetSoundPlayPosition(DWORD bytes) { gPlay.store(bytes); }

void FailSoundCalls(SoundOp op, int count) { gFailures[static_cast<int>(op)].store(count); }

int HeldThreads() { return gHeldThreads.load(); }

int OtherThreadCalls() { return gOtherThreadCalls.load(); }

uint8_t* SoundRingMemory() { return gRing; }

}  // namespace scripted

using namespace scripted;

HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    gOwner = std::this_thread::get_id();
    RecordedCall call(SoundOp::Create, SoundBuffer::None);
    call.nullDevice = device == nullptr;
    call.nullOuter = outer == nullptr;
    if (directSound) *directSound = nullptr;
    if (directSound == nullptr) return Finish(call, DSERR_INVALIDPARAM);
    if (outer != nullptr) return Finish(call, kNoAggregation);
    if (device != nullptr) return Finish(call, DSERR_NODRIVER);  // only the default device is here
    if (Finish(call, DS_OK) == DS_OK) {
        gDevice.Made();
        *directSound = &gDevice;
    }
    return call.result;
}
