// A buffer description as the SoundServer makes one, for tests that ask a device for buffers
// themselves: the DirectX 7 layout's size, these flags, bytes and format.
#pragma once

#include "platform/platform.h"

inline DSBUFFERDESC Description(DWORD flags, DWORD bytes, LPWAVEFORMATEX format) {
    DSBUFFERDESC description{};
    description.dwSize = sizeof(DSBUFFERDESC1);
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = format;
    return description;
}
