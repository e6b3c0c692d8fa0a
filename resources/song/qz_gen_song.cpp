// qz-gen-song [--threads N] OUTFILE: writes the song as raw 16-bit little-endian mono samples.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "resources/song/generate_song.h"

namespace {

constexpr int kMaxThreads = 64;

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage: qz-gen-song [--threads N] OUTFILE\n");
}

// The default: the machine's cores, up to four (more gain little: the effects run in order).
int DefaultThreads() {
    // hardware_concurrency may return 0 when the core count is unknown, which becomes one thread;
    // 2 cores give 2 threads, 16 give 4.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : (cores < 4 ? static_cast<int>(cores) : 4);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        std::printf("Renders the show's song (about 212 s) as raw signed 16-bit little-endian mono samples at\n"
                    "44.1 kHz.\n"
                    "  --threads N  render on N threads (1..%d; default: the cores, up to 4); the bytes are the same\n",
                    kMaxThreads);
        return 0;
    }
    SongRendering how;
    how.threads = DefaultThreads();
    int argument = 1;
    // The option counts only in this exact shape, with the output path after it. Otherwise
    // argument stays 1, so "--threads 3" without a path fails the count check below and prints the
    // usage.
    if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
        char* end = nullptr;
        const long threads = std::strtol(argv[2], &end, 10);
        // The end pointer rejects text without digits and trailing characters such as "4x". A
        // number too big for long is clamped by strtol and then fails the range test, so the cast
        // to int cannot lose anything.
        if (end == argv[2] || *end != '\0' || threads < 1 || threads > kMaxThreads) {
            std::fprintf(stderr, "qz-gen-song: --threads takes a number from 1 to %d, not '%s'\n", kMaxThreads,
                         argv[2]);
            return 2;
        }
        how.threads = static_cast<int>(threads);
        argument = 3;
    }
    if (argc != argument + 1) {
        PrintUsage(stderr);
        std::fprintf(stderr, "(--help for more)\n");
        return 2;
    }
    // Exit status 1 means the file could not be written, 2 a bad command line. The bytes stay in
    // the generator's buffer, so nothing is freed here.
    return WriteSongFile(argv[argument], GenerateSong(how)) ? 0 : 1;
}
