// The song generator's entry points, shared by qz-gen-song and its tests.
#pragma once

#include <cstdint>

#include "resources/song/song_format.h"

// Renders the whole song into `samples` (kSongSampleCount of them). The same bytes on every run,
// compiler and platform. Uses large global buffers: not reentrant.
void GenerateSong(int16_t* samples);

// The file's bytes: each sample as two bytes, low byte first (kSongByteCount of them).
void EncodeSong(const int16_t* samples, unsigned char* bytes);

// Writes `samples` to `path` as the song file. On failure says why on stderr and returns false.
bool WriteSongFile(const char* path, const int16_t* samples);
