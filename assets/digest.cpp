// The digest through xxHash, built into this file: header-only, so every build (the static
// Windows one too) takes the same code.
#include "assets/digest.h"

#include <cstring>

#define XXH_INLINE_ALL
#include "xxhash.h"

namespace {

constexpr size_t kPieceBytes = 64 * 1024;  // copied, then hashed from the first-level caches

XXH3_state_t gState;  // static: the state wants 64-byte alignment

}  // namespace

uint32_t AssetDigest(const void* data, size_t bytes) { return static_cast<uint32_t>(XXH3_64bits(data, bytes)); }

uint32_t CopyAndDigest(void* to, const void* from, size_t bytes) {
    unsigned char* target = static_cast<unsigned char*>(to);
    const unsigned char* source = static_cast<const unsigned char*>(from);
    XXH3_64bits_reset(&gState);
    for (size_t done = 0; done < bytes;) {
        const size_t piece = bytes - done < kPieceBytes ? bytes - done : kPieceBytes;
        std::memcpy(target + done, source + done, piece);
        XXH3_64bits_update(&gState, target + done, piece);
        done += piece;
    }
    return static_cast<uint32_t>(XXH3_64bits_digest(&gState));
}
