// The digest through xxHash, built into this file: header-only, so every build (the static
// Windows one too) takes the same code.
#include "assets/digest.h"

#define XXH_INLINE_ALL
#include "xxhash.h"

uint32_t AssetDigest(const void* data, size_t bytes) { return static_cast<uint32_t>(XXH3_64bits(data, bytes)); }
