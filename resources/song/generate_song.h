// The song generator's entry points, shared by qz-gen-song, the web build's maker and the tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "resources/song/song_format.h"

constexpr int kSongSpanSamples = 1 << 18;  // about 6 s: what one thread renders at a time
constexpr int kRoomCheckSamples = kSongSampleRate;  // 1 s
constexpr int kRoomChecks = 8;

// How the song is rendered. The bytes are the same whatever is chosen; the memory is the song's
// mix (8 bytes a sample) and, for each thread, three buses of a span (12 bytes a sample).
struct SongRendering {
    int threads = 1;  // rendering threads, the caller's included
    int spanSamples = kSongSpanSamples;
    // The room's state at the first sample is the one its warm-up over the song's end leaves,
    // and the end is rendered last: until then the room runs from a guess (itself after silence),
    // and the mix is kept over the song's first seconds. Once the end is known, the room runs
    // again over those from its real state, checked against the guessed one once a second: from
    // where they hold the same bits on, the guess gave the real sums, and only the seconds before
    // are redone. Where they never meet, the song is rendered again from the real state. 0: no
    // guess, the song is rendered twice.
    int roomChecks = kRoomChecks;
    std::atomic<int>* spansDone = nullptr;  // when given, counts the spans as they are finished
};

// How many spans `how` renders the song in (spansDone reaches this).
int SongSpanCount(const SongRendering& how);

// Renders the song and returns its file's bytes: each sample as two bytes, low byte first
// (kSongByteCount of them). The same bytes on every run, compiler and platform. They lie in the
// generator's own buffer, good until the next call; not reentrant.
const unsigned char* GenerateSong(const SongRendering& how);

// Writes the song file's bytes to `path`. On failure says why on stderr and returns false.
bool WriteSongFile(const char* path, const unsigned char* bytes);
