// quorvanelt-items: the site's maker of the show's items. The site carries the generators, not
// their output: the page runs this module, whose main runs on a worker, and it paints the
// background picture and renders the song with the generators every build uses, on as many
// threads as the page gives it. Once main has returned, the page takes the items and hands them
// to the show, whose loaders check each against the digest they check embedded ones by.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "resources/picture/picture_file.h"
#include "resources/song/generate_song.h"

namespace {

constexpr int kMaxThreads = 4;  // each takes the song's span buffers (3 MB); more gain little

// What the page reads: 32-bit words at the address qz_items_state gives (items.js names them).
struct MadeItems {
    std::atomic<int32_t> spansDone;  // of the song, as they are rendered
    int32_t spanCount;
    int32_t picture;  // byte address of the picture's file (kBackgroundFileBytes), once made
    int32_t song;     // byte address of the song's file (kSongByteCount), once made
};
static_assert(sizeof(MadeItems) == 4 * 4);

MadeItems gMade;
unsigned char gPicture[kBackgroundFileBytes];

int32_t AddressOf(const void* bytes) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(bytes));
}

}  // namespace

extern "C" MadeItems* qz_items_state() {
    return &gMade;
}

// argv[1]: the threads to render the song on, 1 to 4 (others are taken as the nearest).
int main(int argc, char** argv) {
    SongRendering how;
    const int asked = argc == 2 ? std::atoi(argv[1]) : 1;
    how.threads = asked < 1 ? 1 : (asked > kMaxThreads ? kMaxThreads : asked);
    how.spansDone = &gMade.spansDone;
    gMade.spanCount = SongSpanCount(how);

    PaintPictureFile(gPicture);
    gMade.picture = AddressOf(gPicture);
    gMade.song = AddressOf(GenerateSong(how));
    return 0;
}
