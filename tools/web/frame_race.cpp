// frame-race: the renderer as the web build makes it, raced against the plain passes, under node
// (V8, the engine of Chromium). Times each pass and a whole RenderFrame on the same state as
// visual-bench (the show a few seconds into the song), in repetitions whose order is shuffled, so
// that real and plain share the machine's moods; ends with the medians and their ratios.
// Google Benchmark is not built for this toolchain, so the timing is its own: wall time per call.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bench/baseline_passes.h"
#include "bench/music_state.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRepetitions = 15;
constexpr int kMaxRepetitions = 1000;
constexpr double kRepetitionSeconds = 0.1;  // of calls to one pass in each repetition
constexpr double kFrameTarget = 0.45;       // the real frame's time, at most this share of the plain one's
constexpr int kErrorExit = 2;

constexpr char kUsage[] = "usage: frame-race [--repetitions N] [--versions] [--help]";

struct Race {
    const char* name;
    void (*real)();
    void (*plain)();
    double target;  // the ratio real / plain must not exceed; 0 when the pass has none of its own
};

const Race kRaces[] = {
    {"HelixPass", HelixPass, BaselineHelixPass, 0.0},
    {"FieldDecay", FieldDecay, BaselineFieldDecay, 0.0},
    {"Composite", Composite, BaselineComposite, 0.0},
    {"RenderFrame", RenderFrame, BaselineRenderFrame, kFrameTarget},
};
constexpr int kRaceCount = sizeof kRaces / sizeof kRaces[0];
constexpr int kEntrants = 2 * kRaceCount;  // each race's real and plain pass

// Microseconds a call takes on average over a repetition, every call from the music state.
double TimeOneRepetition(void (*pass)()) {
    double spent = 0.0;
    int calls = 0;
    while (spent < kRepetitionSeconds * 1e6 || calls < 3) {
        RestoreMusicState();
        const Clock::time_point start = Clock::now();
        pass();
        spent += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        ++calls;
    }
    return spent / calls;
}

double Median(double* values, int count) {
    std::sort(values, values + count);
    return count % 2 != 0 ? values[count / 2] : 0.5 * (values[count / 2 - 1] + values[count / 2]);
}

struct Fields {
    uint16_t glow[kFieldHeight][kFieldWidth];
    int16_t depth[kFieldHeight][kFieldWidth];
    uint32_t frame[kFrameHeight][kFrameWidth];
};

Fields RealResult;
Fields PlainResult;

void Keep(Fields& into) {
    std::memcpy(into.glow, GlowField, sizeof GlowField);
    std::memcpy(into.depth, DepthField, sizeof DepthField);
    std::memcpy(into.frame, FrameBuffer, sizeof FrameBuffer);
}

// A race between passes that disagree would mean nothing.
bool FramesAgree() {
    RestoreMusicState();
    RenderFrame();
    Keep(RealResult);
    RestoreMusicState();
    BaselineRenderFrame();
    Keep(PlainResult);
    return std::memcmp(&RealResult, &PlainResult, sizeof RealResult) == 0;
}

void PrintVersions() {
    const PassVariants helix = HelixPassVariants();
    const PassVariants decay = FieldDecayVariants();
    const PassVariants composite = CompositeVariants();
    std::printf("HelixPass runs its %s version, FieldDecay its %s version, Composite its %s version.\n",
                helix.list[helix.count - 1].name, decay.list[decay.count - 1].name,
                composite.list[composite.count - 1].name);
}

bool ParseRepetitions(const char* text, int& repetitions) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > kMaxRepetitions) return false;
    repetitions = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = kDefaultRepetitions;
    bool versionsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help" || argument == "-h") {
            std::printf(
                "frame-race: the renderer's passes and a whole frame against the plain passes, as the web build\n"
                "makes them, on the music state of visual-bench; medians of shuffled repetitions and their ratios.\n"
                "Run it under node, pinned to one core: taskset -c 2 node frame-race.js\n%s\n"
                "  --repetitions N  repetitions of every pass (default %d)\n"
                "  --versions       only say which versions of the passes run\n",
                kUsage, kDefaultRepetitions);
            return 0;
        }
        if (argument == "--versions") {
            versionsOnly = true;
        } else if (argument == "--repetitions" && i + 1 < argc) {
            if (!ParseRepetitions(argv[++i], repetitions)) {
                std::fprintf(stderr, "frame-race: --repetitions wants a whole number from 1 to %d, not '%s'\n",
                             kMaxRepetitions, argv[i]);
                return kErrorExit;
            }
        } else {
            std::fprintf(stderr, "frame-race: unknown argument '%s'; %s\n", argv[i], kUsage);
            return kErrorExit;
        }
    }
    PrintVersions();
    if (versionsOnly) return 0;
    if (!FramesAgree()) {
        std::fprintf(stderr, "frame-race: RenderFrame and the plain passes give different frames\n");
        return 1;
    }
    std::printf("RenderFrame and the plain passes give the same fields and frame, bit for bit.\n");

    // Every repetition runs each entrant once, in an order of its own.
    static double times[kEntrants][kMaxRepetitions];
    int order[kEntrants];
    for (int i = 0; i < kEntrants; ++i) order[i] = i;
    uint32_t shuffle = 12345;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (int i = kEntrants - 1; i > 0; --i) {
            shuffle = shuffle * 1664525u + 1013904223u;
            std::swap(order[i], order[(shuffle >> 8) % static_cast<uint32_t>(i + 1)]);
        }
        for (const int entrant : order) {
            const Race& race = kRaces[entrant / 2];
            times[entrant][repetition] = TimeOneRepetition(entrant % 2 == 0 ? race.real : race.plain);
        }
    }

    std::printf("Medians of %d repetitions (us a call), plain pass / real pass:\n", repetitions);
    for (int r = 0; r < kRaceCount; ++r) {
        const double real = Median(times[2 * r], repetitions);
        const double plain = Median(times[2 * r + 1], repetitions);
        const double ratio = real / plain;
        std::printf("  %-12s plain %9.1f  real %9.1f  real/plain %5.2f", kRaces[r].name, plain, real, ratio);
        if (kRaces[r].target > 0.0) {
            std::printf("  (target at most %.2f: %s)", kRaces[r].target, ratio <= kRaces[r].target ? "met" : "MISSED");
        }
        std::printf("\n");
    }
    return 0;
}
