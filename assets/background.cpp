// The background loader: copies the picture asset, checks it and lays it out top-down, halved.
#include "assets/background.h"

#include <cstring>

#include "assets/asset_digests.h"
#include "assets/asset_store.h"
#include "assets/digest.h"
#include "state/shared_state.h"

static_assert(kBackgroundPixelOffset + static_cast<uint32_t>(kFrameWidth) * kFrameHeight == kBackgroundFileBytes);

namespace {

unsigned char gPictureFile[kBackgroundFileBytes];

// Copies the picture asset into gPictureFile; false when it is missing, short or damaged.
bool CopyCheckedPicture() {
    uint32_t size = 0;
    const unsigned char* asset = LoadAsset(kBackgroundAssetId, &size);
    if (asset == nullptr || size < kBackgroundFileBytes) return false;
    return CopyAndDigest(gPictureFile, asset, kBackgroundFileBytes) == kBackgroundDigest;
}

}  // namespace

void LoadBackground() {
    if (!CopyCheckedPicture()) {
        std::memset(BackgroundImage, 0, sizeof BackgroundImage);
        return;
    }
    for (int r = 0; r < kFrameHeight; ++r) {
        const unsigned char* fileRow = gPictureFile + kBackgroundPixelOffset + (kFrameHeight - 1 - r) * kFrameWidth;
        for (int x = 0; x < kFrameWidth; ++x) BackgroundImage[r][x] = static_cast<uint8_t>(fileRow[x] >> 1);
    }
}
