// The song's samples, copied out of the executable once at start-up.
#pragma once

#include <cstdint>

constexpr int kSongLength = 9337337;  // samples: signed 16-bit little-endian mono at 44,100 Hz

extern int16_t SongBuffer[kSongLength];

// The next sample to play, 0 .. kSongLength - 1. Set by LoadSong before the pump thread starts;
// the pump thread's alone afterwards.
extern int PlayPosition;

// Copies and checks the song asset, rewinds PlayPosition and sets Volume to 1.0. A missing, short
// or damaged song leaves SongBuffer silent.
void LoadSong();
