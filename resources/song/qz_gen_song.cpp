// qz-gen-song OUTFILE: writes the song as raw 16-bit little-endian mono samples.
#include <cstdio>
#include <cstring>

#include "resources/song/generate_song.h"

namespace {
// Renders the song into a static buffer, as millions of samples would overflow a typical stack,
// and writes it to the file named on the command line.
int16_t Song[kSongSampleCount];
}

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: qz-gen-song OUTFILE\n"
                    "Renders the show's song (about 212 s) as raw signed 16-bit little-endian mono samples at 44.1 kHz.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz-gen-song OUTFILE (--help for more)\n");
        // Exit code 2 marks wrong usage, 1 a failed write.
        return 2;
    }
    GenerateSong(Song);
    return WriteSongFile(argv[1], Song) ? 0 : 1;
}
