// The items linked in by embedded_items.S, listed the way the Windows build's resource script
// names them: the picture and the song as "BIN" 134 and 135, the icon as group 141 holding icon 1.
//
// The web build (QZ_ITEMS_FROM_THE_PAGE) carries the generators, not their output: its picture
// and song are buffers of the module that the page fills, before the show starts, with what its
// maker made (resources/web/); qz_web_item_bytes tells it where. The loaders check them as they
// check embedded ones, so that one left unfilled, or damaged, is handled the same.
#include "platform/win32/embedded.h"
#include "platform/platform.h"
#include "assets/asset_store.h"

#ifdef QZ_ITEMS_FROM_THE_PAGE
#include "assets/background.h"
#include "resources/song/song_format.h"
#endif

extern "C" {
#ifndef QZ_ITEMS_FROM_THE_PAGE
extern const unsigned char EmbeddedPicture[];
extern const uint32_t EmbeddedPictureSize;
extern const unsigned char EmbeddedSong[];
extern const uint32_t EmbeddedSongSize;
#endif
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

#ifdef QZ_ITEMS_FROM_THE_PAGE
unsigned char PagePicture[kBackgroundFileBytes];
unsigned char PageSong[kSongByteCount];
const unsigned char* const EmbeddedPicture = PagePicture;
constexpr uint32_t EmbeddedPictureSize = sizeof PagePicture;
const unsigned char* const EmbeddedSong = PageSong;
constexpr uint32_t EmbeddedSongSize = sizeof PageSong;
#endif

const EmbeddedResource kItems[] = {
    {"BIN", kBackgroundAssetId, EmbeddedPicture, EmbeddedPictureSize},
    {"BIN", kSongAssetId, EmbeddedSong, EmbeddedSongSize},
    {MAKEINTRESOURCEA(kIconType), kIconId, EmbeddedIconImage, EmbeddedIconImageSize},
    {MAKEINTRESOURCEA(kIconGroupType), kIconGroupId, EmbeddedIconGroup, EmbeddedIconGroupSize},
};

}  // namespace

const EmbeddedResource* const kEmbeddedResources = kItems;
const int kEmbeddedResourceCount = sizeof kItems / sizeof kItems[0];

#ifdef QZ_ITEMS_FROM_THE_PAGE
// Where the page writes an item (134: the picture, 135: the song), exactly as large as the item;
// nullptr for any other.
extern "C" unsigned char* qz_web_item_bytes(int identifier) {
    if (identifier == kBackgroundAssetId) return PagePicture;
    if (identifier == kSongAssetId) return PageSong;
    return nullptr;
}
#endif
