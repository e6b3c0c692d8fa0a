// TEMPORARY stand-in for the song's generator (resources/song/, not here yet): qz-gen-song OUTFILE
// writes silence of the song's exact length, so that the build, the embedding and the loaders
// work before the composition lands. Delete this folder when resources/song/ arrives.
#include <cstdio>

#include "audio/load_song.h"
#include "resources/output_file.h"

namespace {

int16_t gSilence[kSongLength];

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTFILE\n", argv[0]);
        return 2;
    }
    return WriteOutputFile(argv[1], gSilence, sizeof gSilence) ? 0 : 1;
}
