// The argument checks of our DirectSound objects: pure functions of the call's arguments and
// the level or ring size they are given, so that each rule is written and tested once.
#include "platform/win32/sound_rules.h"

namespace sound_rules {

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

HRESULT CheckDeviceArguments(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    if (directSound == nullptr) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer != nullptr) return kNoAggregation;
    if (device != nullptr) return DSERR_NODRIVER;
    return DS_OK;
}

HRESULT CheckBufferArguments(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) {
    if (buffer) *buffer = nullptr;
    if (description == nullptr || buffer == nullptr) return DSERR_INVALIDPARAM;
    if (outer != nullptr) return kNoAggregation;
    if (description->dwSize != sizeof(DSBUFFERDESC1) && description->dwSize != sizeof(DSBUFFERDESC))
        return DSERR_INVALIDPARAM;
    return DS_OK;
}

bool IsPrimary(LPCDSBUFFERDESC description) { return (description->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0; }

HRESULT CheckBufferDescription(LPCDSBUFFERDESC description) {
    if (IsPrimary(description))
        return description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr ? DSERR_INVALIDPARAM : DS_OK;
    const DWORD bytes = description->dwBufferBytes;
    if (description->lpwfxFormat == nullptr || bytes < kMinRingBytes || bytes > kMaxRingBytes ||
        bytes % kStreamFormat.nBlockAlign != 0)
        return DSERR_INVALIDPARAM;
    return SameFormat(*description->lpwfxFormat, kStreamFormat) ? DS_OK : kBadFormat;
}

HRESULT CheckCooperativeLevel(HWND window, DWORD level) {
    return window == nullptr || level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE ? DSERR_INVALIDPARAM : DS_OK;
}

HRESULT CheckPrimaryFormat(LPCWAVEFORMATEX format, DWORD level) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    if (level < DSSCL_PRIORITY) return kPriorityNeeded;
    return SameFormat(*format, kStreamFormat) ? DS_OK : kBadFormat;
}

HRESULT CheckLoopingPlay(DWORD reserved, DWORD flags) {
    return reserved == 0 && (flags & DSBPLAY_LOOPING) != 0 ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT CheckRingLock(DWORD ringBytes, DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2,
                      LPDWORD audioBytes2, DWORD flags, DWORD* firstBytes) {
    if (audio1 == nullptr || audioBytes1 == nullptr) return DSERR_INVALIDPARAM;
    *audio1 = nullptr;
    *audioBytes1 = 0;
    if (audio2) *audio2 = nullptr;
    if (audioBytes2) *audioBytes2 = 0;
    if (offset >= ringBytes || bytes == 0 || bytes > ringBytes || flags != 0) return DSERR_INVALIDPARAM;
    // The ring is played as samples: a span that splits one would hand half a sample out.
    if (offset % kStreamFormat.nBlockAlign != 0 || bytes % kStreamFormat.nBlockAlign != 0) return DSERR_INVALIDPARAM;
    const DWORD first = bytes < ringBytes - offset ? bytes : ringBytes - offset;
    if (first < bytes && (audio2 == nullptr || audioBytes2 == nullptr)) return DSERR_INVALIDPARAM;
    *firstBytes = first;
    return DS_OK;
}

void HandOutRingLock(uint8_t* ring, DWORD offset, DWORD bytes, DWORD firstBytes, LPVOID* audio1, LPDWORD audioBytes1,
                     LPVOID* audio2, LPDWORD audioBytes2) {
    *audio1 = ring + offset;
    *audioBytes1 = firstBytes;
    if (firstBytes < bytes) {
        *audio2 = ring;
        *audioBytes2 = bytes - firstBytes;
    }
}

}  // namespace sound_rules
