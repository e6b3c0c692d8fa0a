// qz-gen-song OUTFILE: writes the song as raw 16-bit little-endian mono samples.
#include <cstdio>

#include "resources/song/generate_song.h"

namespace {
int16_t Song[kSongSampleCount];
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz-gen-song OUTFILE\n");
        return 2;
    }
    GenerateSong(Song);
    return WriteSongFile(argv[1], Song) ? 0 : 1;
}
