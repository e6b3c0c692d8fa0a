// The digest of each embedded item as its generator writes it (assets/digest.h). Committed, not
// computed by the build, so that a generator that stops being deterministic or a damaged
// executable is caught.
#pragma once

#include <cstdint>

constexpr uint32_t kBackgroundDigest = 0x049E5DA9u;  // resources/background.bmp
constexpr uint32_t kSongDigest = 0xE5E94754u;        // resources/song.raw
