// song-race: the song generator as the site builds it, timed under node (V8, the engine of
// Chromium) on the threads asked for, with the memory it took: the module's own (its WebAssembly
// memory, which only grows, so that its size at the end is its peak) and node's resident memory
// at its peak (node itself and its workers included). Each rendering's bytes are checked against
// the show's digest. Google Benchmark is not built for this toolchain, so the timing is its own:
// wall time per rendering, the median of the repetitions.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/asset_digests.h"
#include "assets/digest.h"
#include "resources/song/generate_song.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxThreads = 16;
constexpr int kMaxRepetitions = 100;
constexpr int kErrorExit = 2;
constexpr double kMegabyte = 1e6;

constexpr char kUsage[] = "usage: song-race [--threads N] [--repetitions N] [--help]";

// A whole number from 1 to `most`, or 0.
int WholeNumber(const char* text, int most) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 1 && value <= most ? static_cast<int>(value) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    int repetitions = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("song-race: the song rendered by the web build's generator, timed, with its memory.\n"
                        "Run it under node: node song-race.js --threads 4\n%s\n"
                        "  --threads N      render on N threads (1..%d, default 1)\n"
                        "  --repetitions N  renderings timed (1..%d, default 5)\n",
                        kUsage, kMaxThreads, kMaxRepetitions);
            return 0;
        }
        const bool threadsOption = std::strcmp(argv[i], "--threads") == 0;
        const bool repetitionsOption = std::strcmp(argv[i], "--repetitions") == 0;
        if ((threadsOption || repetitionsOption) && i + 1 < argc) {
            const int most = threadsOption ? kMaxThreads : kMaxRepetitions;
            const int value = WholeNumber(argv[++i], most);
            if (value == 0) {
                std::fprintf(stderr, "song-race: %s wants a whole number from 1 to %d, not '%s'\n", argv[i - 1],
                             most, argv[i]);
                return kErrorExit;
            }
            (threadsOption ? threads : repetitions) = value;
            continue;
        }
        std::fprintf(stderr, "song-race: unknown argument '%s'; %s\n", argv[i], kUsage);
        return kErrorExit;
    }

    SongRendering how;
    how.threads = threads;
    std::vector<double> milliseconds;
    for (int r = 0; r < repetitions; ++r) {
        const Clock::time_point start = Clock::now();
        const unsigned char* song = GenerateSong(how);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (AssetDigest(song, kSongByteCount) != kSongDigest) {
            std::fprintf(stderr, "song-race: the song rendered is not the show's (its digest differs)\n");
            return 1;
        }
        std::printf("rendering %d: %.0f ms\n", r + 1, milliseconds.back());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double moduleBytes = static_cast<double>(__builtin_wasm_memory_size(0)) * 65536.0;
    const double residentBytes = EM_ASM_DOUBLE({ return process.resourceUsage().maxRSS * 1024; });
    std::printf("song on %d thread%s: median %.0f ms (%.0f to %.0f) of %d; module's memory %.1f MB; "
                "node's resident memory at its peak %.1f MB\n",
                threads, threads == 1 ? "" : "s", milliseconds[milliseconds.size() / 2], milliseconds.front(),
                milliseconds.back(), repetitions, moduleBytes / kMegabyte, residentBytes / kMegabyte);
    return 0;
}
