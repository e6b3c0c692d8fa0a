// What the song file is: raw signed 16-bit little-endian mono samples, no header.
#pragma once

#include <cstdint>

constexpr int kSongSampleRate = 44100;                // samples per second
constexpr int kSongSampleCount = 9337337;             // samples, about 211.7 s
constexpr int kSongByteCount = kSongSampleCount * 2;  // bytes
constexpr int kSongPeakLimit = 29204;                 // -1 dBFS of full scale 32768
