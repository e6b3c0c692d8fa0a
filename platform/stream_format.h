// The one stream the program plays and our sound devices take: 16-bit mono PCM at 44,100 Hz,
// for the primary buffer and the ring alike.
#pragma once

#include "platform/platform.h"

inline constexpr WAVEFORMATEX kStreamFormat{
    .wFormatTag = WAVE_FORMAT_PCM,
    .nChannels = 1,
    .nSamplesPerSec = 44100,
    .nAvgBytesPerSec = 88200,
    .nBlockAlign = 2,
    .wBitsPerSample = 16,
    .cbSize = 0,
};
