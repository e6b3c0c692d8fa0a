// The items linked in by embedded_items.S, listed the way the Windows build's resource script
// names them: the picture and the song as "BIN" 134 and 135, the icon as group 141 holding icon 1.
#include "platform/win32/embedded.h"
#include "platform/platform.h"
#include "assets/asset_store.h"

extern "C" {
extern const unsigned char EmbeddedPicture[];
extern const uint32_t EmbeddedPictureSize;
extern const unsigned char EmbeddedSong[];
extern const uint32_t EmbeddedSongSize;
extern const unsigned char EmbeddedIconImage[];
extern const uint32_t EmbeddedIconImageSize;
extern const unsigned char EmbeddedIconGroup[];
extern const uint32_t EmbeddedIconGroupSize;
}

namespace {

// The numeric resource types of an icon image and of an icon group.
constexpr uint16_t kIconType = 3;
constexpr uint16_t kIconGroupType = 14;
constexpr uint16_t kIconId = 1;
constexpr uint16_t kIconGroupId = 141;

const EmbeddedResource kItems[] = {
    {"BIN", kBackgroundAssetId, EmbeddedPicture, EmbeddedPictureSize},
    {"BIN", kSongAssetId, EmbeddedSong, EmbeddedSongSize},
    {MAKEINTRESOURCEA(kIconType), kIconId, EmbeddedIconImage, EmbeddedIconImageSize},
    {MAKEINTRESOURCEA(kIconGroupType), kIconGroupId, EmbeddedIconGroup, EmbeddedIconGroupSize},
};

}  // namespace

const EmbeddedResource* const kEmbeddedResources = kItems;
const int kEmbeddedResourceCount = sizeof kItems / sizeof kItems[0];
