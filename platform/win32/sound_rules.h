// What our DirectSound devices share, whatever plays their ring: the one format they play, the
// ring's limits, the errors they give, and the checks on a caller's arguments that need nothing
// of the device's state. Each device keeps its own state and does its own work.
#pragma once

#include "platform/win32/win32_api.h"

namespace sound_rules {

constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x88780032u);     // DSERR_INVALIDCALL
constexpr HRESULT kPriorityNeeded = static_cast<HRESULT>(0x88780046u);  // DSERR_PRIOLEVELNEEDED
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x88780064u);       // DSERR_BADFORMAT
constexpr HRESULT kAllocated = static_cast<HRESULT>(0x8878000Au);       // DSERR_ALLOCATED
constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110u);   // CLASS_E_NOAGGREGATION

// 16-bit little-endian mono PCM at 44,100 Hz. The primary buffer can only be set to it, and the
// ring must be made in it: no device mixes or converts.
constexpr WAVEFORMATEX kDeviceFormat{
    .wFormatTag = WAVE_FORMAT_PCM,
    .nChannels = 1,
    .nSamplesPerSec = 44100,
    .nAvgBytesPerSec = 88200,
    .nBlockAlign = 2,
    .wBitsPerSample = 16,
    .cbSize = 0,
};

constexpr DWORD kMinRingBytes = 4;
constexpr DWORD kMaxRingBytes = 65536;

// cbSize is left out: PCM has no extra bytes to describe.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b);

// DirectSoundCreate: clears *directSound. Only the default device, and never aggregated.
HRESULT CheckDeviceArguments(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer);

// CreateSoundBuffer, before any look at the device: clears *buffer where there is one.
HRESULT CheckBufferArguments(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer);
bool IsPrimary(LPCDSBUFFERDESC description);
// The primary buffer is asked for without a size or format; a ring in the device's format, in
// whole samples, within the limits. Whether a ring may be made now is the device's to say.
HRESULT CheckBufferDescription(LPCDSBUFFERDESC description);

HRESULT CheckCooperativeLevel(HWND window, DWORD level);

// The primary buffer's SetFormat at the device's cooperative level.
HRESULT CheckPrimaryFormat(LPCWAVEFORMATEX format, DWORD level);

// Only looping play: that is all the ring is for, and the primary buffer plays with it.
HRESULT CheckLoopingPlay(DWORD reserved, DWORD flags);

// Lock on a ring of ringBytes (0: none): clears what it hands back, and on DS_OK sets *firstBytes
// to the part of the span before the ring's end.
HRESULT CheckRingLock(DWORD ringBytes, DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2,
                      LPDWORD audioBytes2, DWORD flags, DWORD* firstBytes);
// Hands out a span CheckRingLock passed, from the ring at `ring`: what wraps starts at its beginning.
void HandOutRingLock(uint8_t* ring, DWORD offset, DWORD bytes, DWORD firstBytes, LPVOID* audio1, LPDWORD audioBytes1,
                     LPVOID* audio2, LPDWORD audioBytes2);

// The primary buffer as every device here has it: it holds no data and plays whenever the ring
// does. Restore and Release are the device's, which knows whether it is lost and who holds it.
class PrimaryBuffer : public IDirectSoundBuffer {
public:
    explicit PrimaryBuffer(const DWORD& level) : level_(level) {}

    HRESULT GetCurrentPosition(LPDWORD, LPDWORD) override { return kInvalidCall; }
    HRESULT SetFormat(LPCWAVEFORMATEX format) override { return CheckPrimaryFormat(format, level_); }
    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override { return CheckLoopingPlay(reserved, flags); }
    HRESULT Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override { return kInvalidCall; }
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return kInvalidCall; }
    HRESULT Stop() override { return DS_OK; }

protected:
    ~PrimaryBuffer() = default;

private:
    const DWORD& level_;  // the device's cooperative level, which SetFormat needs
};

}  // namespace sound_rules
