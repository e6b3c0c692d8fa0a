// The integrity digest of the embedded items: the low 32 bits of xxHash's XXH3 64-bit hash
// (seed 0), which reads the 18.6 MB song in a couple of milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t AssetDigest(const void* data, size_t bytes);

// Copies `bytes` from `from` to `to` and returns the digest of the copy, in one pass: each piece
// is hashed just after it is copied, while it is still in the cache.
uint32_t CopyAndDigest(void* to, const void* from, size_t bytes);
