// SoundServer: opening the device and the ring, the pump thread and its refill pass.
#include "audio/sound_server.h"

namespace {

struct Region {
    LPVOID address = nullptr;
    DWORD bytes = 0;
};

// NOTE: runs on the pump thread.
DWORD WINAPI PumpThread(LPVOID argument) {
    if (argument == nullptr) return 0;
    SoundServer* server = static_cast<SoundServer*>(argument);
    while (server->Pump()) Sleep(kPumpIntervalMs);
    return 0;
}

DSBUFFERDESC BufferDescription(DWORD flags, DWORD bytes, LPWAVEFORMATEX format) {
    DSBUFFERDESC description{};
    // The DirectX 7 layout, without the 3D algorithm: 20 bytes in a 32-bit build and 24 in a
    // 64-bit one, where a fixed 20 would be rejected.
    description.dwSize = sizeof(DSBUFFERDESC1);
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.dwReserved = 0;
    description.lpwfxFormat = format;
    return description;
}

// A lost ring is restored and restarted before each new attempt. A device that has gone away
// for good fails every one: after kLockAttemptsPerPass the pass is given up rather than spin.
// NOTE: runs on the pump thread.
bool LockRing(LPDIRECTSOUNDBUFFER ring, DWORD offset, DWORD bytes, Region* first, Region* second) {
    for (int attempt = 1;; ++attempt) {
        if (ring->Lock(offset, bytes, &first->address, &first->bytes, &second->address, &second->bytes, 0) == DS_OK)
            return true;
        if (attempt == kLockAttemptsPerPass) return false;
        ring->Restore();
        ring->Play(0, 0, DSBPLAY_LOOPING);
    }
}

}  // namespace

SoundServer::SoundServer(HWND window) noexcept
    : window_(window), thread_(NoPumpThread()) {}

bool SoundServer::Start(FillCallback fill) {
    fill_ = fill;
    if (DirectSoundCreate(nullptr, &device_, nullptr) != DS_OK) return false;
    if (device_->SetCooperativeLevel(window_, DSSCL_EXCLUSIVE) != DS_OK) return false;

    const DSBUFFERDESC primaryDescription =
        BufferDescription(DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS, 0, nullptr);
    if (device_->CreateSoundBuffer(&primaryDescription, &primary_, nullptr) != DS_OK) return false;
    WAVEFORMATEX format = kStreamFormat;
    if (primary_->SetFormat(&format) != DS_OK) return false;

    const DSBUFFERDESC ringDescription =
        BufferDescription(DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS, kRingBytes, &format);
    if (device_->CreateSoundBuffer(&ringDescription, &ring_, nullptr) != DS_OK) return false;
    if (ring_->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) return false;

    thread_ = CreateThread(nullptr, 0, PumpThread, this, 0, nullptr);
    // A busy machine must not keep the pump from refilling the ring before the device plays
    // it again (about 93 ms); it sleeps most of the time, so it takes little from anyone.
    SetThreadPriority(thread_, kPumpThreadPriority);
    running_.store(1);
    return true;
}

bool SoundServer::Pump() {
    DWORD play = 0;
    DWORD deviceWriteCursor = 0;  // unused: the pump keeps its own
    if (ring_->GetCurrentPosition(&play, &deviceWriteCursor) != DS_OK) play = 0;

    // Equal positions mean the device has gone a whole ring round: refill all of it.
    const DWORD bytes = writeCursor_ < play ? play - writeCursor_ : play - writeCursor_ + kRingBytes;

    Region first;
    Region second;
    // A pass given up leaves the write cursor where it is: the next pass that gets the lock
    // fills everything played since the last fill, so no sample of the stream is skipped.
    if (LockRing(ring_, writeCursor_, bytes, &first, &second)) {
        if (fill_ != nullptr) {
            if (first.address != nullptr && first.bytes > 0) fill_(static_cast<int16_t*>(first.address), first.bytes);
            if (second.address != nullptr && second.bytes > 0)
                fill_(static_cast<int16_t*>(second.address), second.bytes);
        }
        ring_->Unlock(first.address, first.bytes, second.address, second.bytes);

        writeCursor_ += bytes;
        if (writeCursor_ >= kRingBytes) writeCursor_ -= kRingBytes;
    }

    if (stopRequested_.load()) {
        running_.store(0);
        return false;
    }
    return true;
}

void SoundServer::RequestStop() { stopRequested_.store(1); }

bool SoundServer::IsRunning() const { return running_.load() != 0; }
