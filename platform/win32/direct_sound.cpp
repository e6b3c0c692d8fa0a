// DirectSound for every backend: the one device, its primary buffer and its one looping ring,
// with their reference counts and the rules of sound_rules.h. What plays the ring is the
// backend's player (sound_backend.h); a watcher, where one is installed, sees every call.
//
// The pump writes into memory only it touches (what Lock hands out); Unlock publishes the span
// to the player. So the pump and the player share nothing but what the player takes.
#include <cstring>

#include "platform/win32/sound_backend.h"
#include "platform/win32/sound_rules.h"

namespace {

using namespace sound_rules;

SoundCallWatcher* gWatcher;

// The device's state, all zero while nothing is open. Main and pump thread, never both at once:
// the main thread opens the device and makes and plays the ring before the pump starts, and
// releases them after it ends.
struct DeviceState {
    bool open;
    DWORD level;  // cooperative level; 0 until set
    int deviceReferences;
    int primaryReferences;
    int ringReferences;  // 0 or 1: nothing here mixes, so there is one ring
    DWORD ringBytes;     // 0 while there is no ring
    uint8_t writerCopy[kMaxRingBytes];  // what Lock hands out; published by Unlock
};
DeviceState gDevice;

// One call as it is made: the watcher sees it begin, admits it once it has passed every rule,
// and sees it end with its result.
class Call {
public:
    Call(SoundOp op, SoundBuffer buffer) : made_{} {
        made_.op = op;
        made_.buffer = buffer;
        if (gWatcher) number_ = gWatcher->Begins(made_);
    }
    ~Call() {
        if (gWatcher) gWatcher->Ends(number_, made_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    DirectSoundCall* operator->() { return &made_; }

    // Refused by the device: the natural result.
    HRESULT Fail(HRESULT result) {
        made_.result = result;
        return result;
    }
    // Every rule passed: DS_OK unless the watcher fails the call.
    HRESULT Admit() {
        made_.result = gWatcher ? gWatcher->Admit(made_) : DS_OK;
        return made_.result;
    }
    // An object with no references left refuses every call, and the record says so.
    bool RefusedAfterRelease(int references) {
        if (references > 0) return false;
        made_.afterRelease = true;
        Fail(kInvalidCall);
        return true;
    }
    ULONG Release(int* references) {
        if (RefusedAfterRelease(*references)) return 0;
        made_.references = static_cast<DWORD>(--*references);
        Fail(DS_OK);
        return made_.references;
    }

private:
    DirectSoundCall made_;
    int number_ = 0;
};

void EndRing() {
    BackendRingEnd();
    gDevice.ringBytes = 0;
}

// The device's last release, or its close from outside: its buffers go with it.
void CloseDevice() {
    if (gDevice.ringReferences > 0) {
        gDevice.ringReferences = 0;
        EndRing();
    }
    gDevice.primaryReferences = 0;
    gDevice.deviceReferences = 0;
    gDevice.level = 0;
    if (!gDevice.open) return;
    BackendSoundClose();
    gDevice.open = false;
}

// The primary buffer holds no data and plays whenever the ring does; the ring is the looping
// buffer the pump fills and the backend's player plays.
class Buffer final : public IDirectSoundBuffer {
public:
    Buffer(SoundBuffer kind, int* references) : kind_(kind), references_(references) {}

    // NOTE: runs on the pump thread.
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
        Call call(SoundOp::GetCurrentPosition, kind_);
        if (call.RefusedAfterRelease(*references_)) return kInvalidCall;
        if (!IsRing()) return call.Fail(kInvalidCall);
        const DWORD size = gDevice.ringBytes;
        call->play = BackendRingPlayCursor() % size;
        call->write = (call->play + BackendRingWriteLead()) % size;
        if (playCursor) *playCursor = call->play;
        if (writeCursor) *writeCursor = call->write;
        return call.Admit();
    }

    HRESULT SetFormat(LPCWAVEFORMATEX format) override {
        Call call(SoundOp::SetFormat, kind_);
        if (format) {
            call->hasFormat = true;
            call->format = *format;
        }
        if (call.RefusedAfterRelease(*references_)) return kInvalidCall;
        if (IsRing()) return call.Fail(kInvalidCall);  // a ring keeps the format it was made with
        if (const HRESULT result = CheckPrimaryFormat(format, gDevice.level); result != DS_OK) return call.Fail(result);
        return call.Admit();
    }

    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        Call call(SoundOp::Play, kind_);
        call->reserved = reserved;
        call->priority = priority;
        call->flags = flags;
        if (call.RefusedAfterRelease(*references_)) return kInvalidCall;
        if (const HRESULT result = CheckLoopingPlay(reserved, flags); result != DS_OK) return call.Fail(result);
        if (BackendSoundLost()) return call.Fail(DSERR_BUFFERLOST);
        if (call.Admit() != DS_OK) return call->result;
        if (IsRing()) BackendRingPlay();
        return DS_OK;
    }

    // NOTE: runs on the pump thread.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2, LPDWORD audioBytes2,
                 DWORD flags) override {
        Call call(SoundOp::Lock, kind_);
        call->offset = offset;
        call->bytes = bytes;
        call->flags = flags;
        if (audio1) *audio1 = nullptr;
        if (audioBytes1) *audioBytes1 = 0;
        if (audio2) *audio2 = nullptr;
        if (audioBytes2) *audioBytes2 = 0;
        if (call.RefusedAfterRelease(*references_)) return kInvalidCall;
        if (!IsRing()) return call.Fail(kInvalidCall);
        DWORD firstBytes;
        if (const HRESULT result = CheckRingLock(gDevice.ringBytes, offset, bytes, audio1, audioBytes1, audio2,
                                                 audioBytes2, flags, &firstBytes);
            result != DS_OK)
            return call.Fail(result);
        if (BackendSoundLost()) return call.Fail(DSERR_BUFFERLOST);
        if (call.Admit() != DS_OK) return call->result;
        HandOutRingLock(gDevice.writerCopy, offset, bytes, firstBytes, audio1, audioBytes1, audio2, audioBytes2);
        call->region1 = *audio1;
        call->bytes1 = *audioBytes1;
        if (audio2) call->region2 = *audio2;
        if (audioBytes2) call->bytes2 = *audioBytes2;
        return DS_OK;
    }

    // NOTE: runs on the pump thread.
    HRESULT Unlock(LPVOID audio1, DWORD audioBytes1, LPVOID audio2, DWORD audioBytes2) override {
        Call call(SoundOp::Unlock, kind_);
        call->region1 = audio1;
        call->bytes1 = audioBytes1;
        call->region2 = audio2;
        call->bytes2 = audioBytes2;
        if (call.RefusedAfterRelease(*references_)) return kInvalidCall;
        if (!IsRing()) return call.Fail(kInvalidCall);
        if (!InWriterCopy(audio1, audioBytes1) || (audio2 != nullptr && !InWriterCopy(audio2, audioBytes2)))
            return call.Fail(DSERR_INVALIDPARAM);
        if (call.Admit() != DS_OK) return call->result;
        BackendRingPublish(gDevice.writerCopy, OffsetOf(audio1), audioBytes1, audio2 ? OffsetOf(audio2) : 0,
                           audio2 ? audioBytes2 : 0);
        return DS_OK;
    }

    HRESULT Restore() override {
        Call call(SoundOp::Restore, kind_);
        if (call.RefusedAfterRelease(*references_)) return kInvalidCall;
        if (BackendSoundLost()) return call.Fail(DSERR_BUFFERLOST);
        return call.Admit();
    }

    HRESULT Stop() override {
        Call call(SoundOp::Stop, kind_);
        if (call.RefusedAfterRelease(*references_)) return kInvalidCall;
        if (call.Admit() != DS_OK) return call->result;
        if (IsRing()) BackendRingStop();
        return DS_OK;
    }

    // The ring has one reference: released, it goes, and another may be made.
    ULONG Release() override {
        Call call(SoundOp::Release, kind_);
        const ULONG left = call.Release(references_);
        if (IsRing() && call->result == DS_OK) EndRing();
        return left;
    }

private:
    bool IsRing() const { return kind_ == SoundBuffer::Ring; }

    // Whole samples within the ring, as Lock hands them out.
    static bool InWriterCopy(LPVOID address, DWORD bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(address);
        const DWORD size = gDevice.ringBytes;
        const DWORD block = kStreamFormat.nBlockAlign;
        if (p < gDevice.writerCopy || bytes > size || bytes % block != 0) return false;
        const ptrdiff_t offset = p - gDevice.writerCopy;
        return offset % block == 0 && offset <= static_cast<ptrdiff_t>(size - bytes);
    }

    static DWORD OffsetOf(LPVOID address) {
        return static_cast<DWORD>(static_cast<const uint8_t*>(address) - gDevice.writerCopy);
    }

    const SoundBuffer kind_;
    int* const references_;
};

Buffer gPrimary(SoundBuffer::Primary, &gDevice.primaryReferences);
Buffer gRing(SoundBuffer::Ring, &gDevice.ringReferences);

class Device final : public IDirectSound {
public:
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
        const bool primary = description != nullptr && IsPrimary(description);
        Call call(primary ? SoundOp::CreatePrimary : SoundOp::CreateRing,
                  primary ? SoundBuffer::Primary : SoundBuffer::Ring);
        call->nullOuter = outer == nullptr;
        if (buffer) *buffer = nullptr;
        if (call.RefusedAfterRelease(gDevice.deviceReferences)) return kInvalidCall;
        if (description != nullptr) {
            const size_t recorded = description->dwSize < sizeof call->description ? description->dwSize
                                                                                    : sizeof call->description;
            std::memcpy(&call->description, description, recorded);
            if (description->lpwfxFormat) {
                call->hasFormat = true;
                call->format = *description->lpwfxFormat;
            }
        }
        if (const HRESULT result = CheckBufferArguments(description, buffer, outer); result != DS_OK)
            return call.Fail(result);
        if (gDevice.level == 0) return call.Fail(kInvalidCall);  // no buffer before the cooperative level
        if (const HRESULT result = CheckBufferDescription(description); result != DS_OK) return call.Fail(result);
        if (!primary && gDevice.ringReferences > 0) return call.Fail(kAllocated);
        if (call.Admit() != DS_OK) return call->result;
        if (primary) {
            ++gDevice.primaryReferences;
            *buffer = &gPrimary;
            return DS_OK;
        }
        gDevice.ringReferences = 1;
        gDevice.ringBytes = description->dwBufferBytes;
        BackendRingBegin(gDevice.ringBytes);
        *buffer = &gRing;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        Call call(SoundOp::SetCooperativeLevel, SoundBuffer::None);
        call->window = window;
        call->level = level;
        if (call.RefusedAfterRelease(gDevice.deviceReferences)) return kInvalidCall;
        if (const HRESULT result = CheckCooperativeLevel(window, level); result != DS_OK) return call.Fail(result);
        if (call.Admit() != DS_OK) return call->result;
        gDevice.level = level;
        return DS_OK;
    }

    // The last release closes the device, and takes whatever buffers are left with it.
    ULONG Release() override {
        Call call(SoundOp::Release, SoundBuffer::None);
        const ULONG left = call.Release(&gDevice.deviceReferences);
        if (call->result == DS_OK && left == 0) CloseDevice();
        return left;
    }
};

Device gDeviceObject;

}  // namespace

HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    Call call(SoundOp::Create, SoundBuffer::None);
    call->nullDevice = device == nullptr;
    call->nullOuter = outer == nullptr;
    if (const HRESULT result = CheckDeviceArguments(device, directSound, outer); result != DS_OK)
        return call.Fail(result);
    if (call.Admit() != DS_OK) return call->result;
    if (!gDevice.open) {
        if (!BackendSoundOpen()) return call.Fail(DSERR_NODRIVER);
        gDevice.open = true;
    }
    ++gDevice.deviceReferences;
    *directSound = &gDeviceObject;
    return DS_OK;
}

void OwnWatchSoundCalls(SoundCallWatcher* watcher) { gWatcher = watcher; }

void OwnCloseSound() { CloseDevice(); }

void OwnForgetSound() { gDevice = DeviceState{}; }

uint8_t* OwnSoundRingMemory() { return gDevice.writerCopy; }
