// What our DirectSound objects (direct_sound.cpp) check of a caller's arguments before the
// device is asked anything: the ring's limits, the errors they give, and each call's checks
// that need nothing of the device's state. The stream they take is kStreamFormat, the ring's
// sizes those of the seam (kMinRingBytes..kMaxRingBytes).
#pragma once

#include "platform/stream_format.h"
#include "platform/win32/sound_backend.h"
#include "platform/win32/win32_api.h"

namespace sound_rules {

constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x88780032u);     // DSERR_INVALIDCALL
constexpr HRESULT kPriorityNeeded = static_cast<HRESULT>(0x88780046u);  // DSERR_PRIOLEVELNEEDED
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x88780064u);       // DSERR_BADFORMAT
constexpr HRESULT kAllocated = static_cast<HRESULT>(0x8878000Au);       // DSERR_ALLOCATED
constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110u);   // CLASS_E_NOAGGREGATION

// cbSize is left out: PCM has no extra bytes to describe.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b);

// DirectSoundCreate: clears *directSound. Only the default device, and never aggregated.
HRESULT CheckDeviceArguments(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer);

// CreateSoundBuffer, before any look at the device: clears *buffer where there is one.
HRESULT CheckBufferArguments(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer);
bool IsPrimary(LPCDSBUFFERDESC description);
// The primary buffer is asked for without a size or format; a ring in the stream format, in
// whole samples, within the limits. Whether a ring may be made now is the device's to say.
HRESULT CheckBufferDescription(LPCDSBUFFERDESC description);

HRESULT CheckCooperativeLevel(HWND window, DWORD level);

// The primary buffer's SetFormat at the device's cooperative level.
HRESULT CheckPrimaryFormat(LPCWAVEFORMATEX format, DWORD level);

// Only looping play: that is all the ring is for, and the primary buffer plays with it.
HRESULT CheckLoopingPlay(DWORD reserved, DWORD flags);

// Lock on a ring of ringBytes (0: none), in whole samples: clears what it hands back, and on
// DS_OK sets *firstBytes to the part of the span before the ring's end.
HRESULT CheckRingLock(DWORD ringBytes, DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2,
                      LPDWORD audioBytes2, DWORD flags, DWORD* firstBytes);
// Hands out a span CheckRingLock passed, from the ring at `ring`: what wraps starts at its beginning.
void HandOutRingLock(uint8_t* ring, DWORD offset, DWORD bytes, DWORD firstBytes, LPVOID* audio1, LPDWORD audioBytes1,
                     LPVOID* audio2, LPDWORD audioBytes2);

}  // namespace sound_rules
