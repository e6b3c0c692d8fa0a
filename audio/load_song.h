// TEMPORARY stand-in until the song loader lands: the declarations it will provide.
#pragma once

#include <cstdint>

extern int16_t SongBuffer[9337337];
constexpr int kSongLength = 9337337;  // samples
extern int PlayPosition;              // next sample to send, 0..kSongLength-1
void LoadSong();
