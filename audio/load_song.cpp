// LoadSong: the song asset copied into SongBuffer and checked before anything plays it.
#include "audio/load_song.h"

#include <bit>
#include <cstring>

#include "assets/asset_digests.h"
#include "assets/asset_store.h"
#include "assets/digest.h"
#include "audio/song_playback.h"

int16_t SongBuffer[kSongLength];
int PlayPosition;

// The asset's little-endian samples are copied as they are.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kSongBytes = static_cast<uint32_t>(kSongLength) * 2;

}  // namespace

void LoadSong() {
    uint32_t size = 0;
    const unsigned char* asset = LoadAsset(kSongAssetId, &size);
    if (asset != nullptr && size >= kSongBytes) {
        if (CopyAndDigest(SongBuffer, asset, kSongBytes) != kSongDigest) std::memset(SongBuffer, 0, sizeof SongBuffer);
    } else {
        std::memset(SongBuffer, 0, sizeof SongBuffer);
    }
    PlayPosition = 0;
    Volume.store(1.0);
}
