// The CRC-32 of each embedded item as its generator writes it. Committed, not computed by the
// build, so that a generator that stops being deterministic or a damaged executable is caught.
#pragma once

#include <cstdint>

constexpr uint32_t kBackgroundDigest = 0xAB47F8BFu;  // resources/background.bmp
constexpr uint32_t kSongDigest = 0x7FA9DD42u;        // resources/song.raw
