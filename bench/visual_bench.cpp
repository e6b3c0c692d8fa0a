// visual-bench: times the renderer's passes and a whole RenderFrame against the plain passes of
// baseline_passes.cpp, in the same process and on the same state (the show a few seconds into
// the song), and the helix pass against its sines and cosines alone. Ends with a table of the
// medians, their ratios and the targets they are held to.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/asks_for_help.h"
#include "bench/baseline_passes.h"
#include "state/shared_state.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

namespace {

constexpr double kSampleRate = 44100.0;   // samples per second
constexpr double kShowTime = 4000.0;      // ms: the spiral has flown in and turns
constexpr int kWarmUpFrames = 120;        // frames rendered before timing, to shape the fields
constexpr double kFrameInterval = 1000.0 / 60.0;  // ms between warm-up frames
constexpr double kTwoPi = 6.283185307179586;

// What every run does unless told otherwise on the command line.
constexpr const char* kDefaultFlags[] = {
    "--benchmark_repetitions=15",
    "--benchmark_min_time=0.1",  // s per repetition
    "--benchmark_enable_random_interleaving=true",  // real and plain share the machine's moods
    "--benchmark_display_aggregates_only=true",
};

// The targets: how many times faster than the plain pass each real one must be.
constexpr double kFrameSpeedUp = 3.0;
constexpr double kCompositeSpeedUp = 8.0;
constexpr double kDecaySpeedUp = 5.0;
constexpr double kHelixOverTrigonometry = 1.3;  // at most this multiple of its sin/cos pairs

// A bass line, a chord and a beat's decaying noise, as the song would leave in the history.
int16_t MusicSample(uint32_t n, uint32_t& noise) {
    const double seconds = n / kSampleRate;
    const double beat = std::fmod(seconds, 0.5) / 0.5;
    noise = noise * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * std::exp(-8.0 * beat);
    const double tone = 0.45 * std::sin(kTwoPi * 55.0 * seconds) + 0.2 * std::sin(kTwoPi * 220.0 * seconds) +
                        0.15 * std::sin(kTwoPi * 277.2 * seconds) + 0.1 * std::sin(kTwoPi * 329.6 * seconds);
    return static_cast<int16_t>(26000.0 * (0.8 * tone + 0.2 * hiss));
}

uint16_t PreparedGlow[kFieldHeight][kFieldWidth];
int16_t PreparedDepth[kFieldHeight][kFieldWidth];

void RenderWarmUp() {
    uint32_t noise = 1;
    const uint32_t played = static_cast<uint32_t>(kShowTime / 1000.0 * kSampleRate);
    for (uint32_t n = 0; n < played; ++n)
        SampleHistory.samples[n % kHistoryLength].store(MusicSample(n, noise), std::memory_order_relaxed);
    SampleHistory.writeCounter.store(played, std::memory_order_relaxed);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            BackgroundImage[y][x] = static_cast<uint8_t>((x * 7 + y * 3 + (x * y) % 37) % 128);
    ExitDepthOffset = 0.0;
    for (int frame = kWarmUpFrames; frame > 0; --frame) {
        ElapsedTime = kShowTime - frame * kFrameInterval;
        RenderFrame();
    }
    std::memcpy(PreparedGlow, GlowField, sizeof GlowField);
    std::memcpy(PreparedDepth, DepthField, sizeof DepthField);
}

// The show a few seconds in: a full history of music and fields shaped by earlier frames.
void RestoreMusicState() {
    static bool warmedUp = false;
    if (!warmedUp) RenderWarmUp();
    warmedUp = true;
    std::memcpy(GlowField, PreparedGlow, sizeof GlowField);
    std::memcpy(DepthField, PreparedDepth, sizeof DepthField);
    ElapsedTime = kShowTime;
}

// Every timed call starts from the same fields: a pass run on its own output again and again
// would soon be timing an empty, fully decayed field.
template <void (*Pass)()>
void TimeFromTheMusicState(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        RestoreMusicState();
        state.ResumeTiming();
        Pass();
        benchmark::DoNotOptimize(GlowField);
        benchmark::DoNotOptimize(FrameBuffer);
        benchmark::ClobberMemory();
    }
}

// The composite only reads the fields: no need to restore them between calls.
template <void (*Pass)()>
void TimeOnTheMusicState(benchmark::State& state) {
    RestoreMusicState();
    for (auto _ : state) {
        Pass();
        benchmark::DoNotOptimize(FrameBuffer);
        benchmark::ClobberMemory();
    }
}

// The 32,768 sines and cosines of the helix pass's coil angles at the same time, and nothing else.
void BM_HelixSinCosPairs(benchmark::State& state) {
    RestoreMusicState();
    const double angleA = 0.0004506000214023516 * ElapsedTime + static_cast<double>(1.5707963f);
    const double phase = 20.0 * angleA;
    for (auto _ : state) {
        double sum = 0.0;
        for (int k = 0; k < 2 * kHistoryLength; ++k) {
            const double theta = 6.0 * (2.0 * k * static_cast<double>(3.1415925f) * (1.0 / 32768.0)) + phase;
            sum += std::sin(theta) + std::cos(theta);
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(TimeFromTheMusicState<HelixPass>)->Name("HelixPass")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeFromTheMusicState<BaselineHelixPass>)->Name("HelixPass/plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HelixSinCosPairs)->Name("HelixPass/sin+cos")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeFromTheMusicState<FieldDecay>)->Name("FieldDecay")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeFromTheMusicState<BaselineFieldDecay>)->Name("FieldDecay/plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeOnTheMusicState<Composite>)->Name("Composite")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeOnTheMusicState<BaselineComposite>)->Name("Composite/plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeFromTheMusicState<RenderFrame>)->Name("RenderFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeFromTheMusicState<BaselineRenderFrame>)->Name("RenderFrame/plain")->Unit(benchmark::kMicrosecond);

// The console output as usual, keeping each benchmark's median CPU time for the summary.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            // With a single repetition there is no median: the one run stands for it.
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1)
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> medians;  // us
};

void PrintSummary(const std::map<std::string, double>& medians) {
    const auto find = [&](const std::string& name, double& value) {
        const auto found = medians.find(name);
        if (found == medians.end()) return false;
        value = found->second;
        return true;
    };
    std::printf("\nThe passes ran their %s versions (QZ_PASSES=portable, sse2 or avx2 forces a row).\n",
                RunningPassRow().name);
    std::printf("Medians (CPU time, us), plain pass / real pass:\n");
    struct Pass {
        const char* name;
        double target;  // speed-up wanted; 0 when the pass has none of its own
    };
    const Pass passes[] = {{"HelixPass", 0.0}, {"FieldDecay", kDecaySpeedUp}, {"Composite", kCompositeSpeedUp},
                           {"RenderFrame", kFrameSpeedUp}};
    for (const Pass& pass : passes) {
        double real = 0.0;
        double plain = 0.0;
        if (!find(pass.name, real) || !find(std::string(pass.name) + "/plain", plain) || real <= 0.0) continue;
        const double speedUp = plain / real;
        std::printf("  %-12s plain %9.1f  real %9.1f  x%6.2f faster", pass.name, plain, real, speedUp);
        if (pass.target > 0.0)
            std::printf("  (target x%.0f: %s)", pass.target, speedUp >= pass.target ? "met" : "MISSED");
        std::printf("\n");
    }
    double helix = 0.0;
    double trigonometry = 0.0;
    if (find("HelixPass", helix) && find("HelixPass/sin+cos", trigonometry) && trigonometry > 0.0) {
        const double share = helix / trigonometry;
        std::printf("  HelixPass    its sin/cos pairs alone %9.1f: the pass costs %.2f of them  (target at most %.2f: %s)\n",
                    trigonometry, share, kHelixOverTrigonometry, share <= kHelixOverTrigonometry ? "met" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (AsksForHelp(argc, argv))
        std::printf(
            "visual-bench: the renderer's passes against their plain versions, medians and ratios.\n"
            "Runs 15 interleaved repetitions by default; pin it to one core: taskset -c 2 visual-bench.\n"
            "The passes run the fastest versions this processor runs; QZ_PASSES=portable, sse2 or avx2 in the\n"
            "environment forces one row of them.\n"
            "Google Benchmark's own flags follow; later flags override the defaults.\n\n");
    // The defaults first, so that the caller's own flags win.
    std::vector<char*> arguments{argv[0]};
    for (const char* flag : kDefaultFlags) arguments.push_back(const_cast<char*>(flag));
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    if (const char* problem = PassRowProblem()) {
        std::fprintf(stderr, "visual-bench: %s\n", problem);
        return 2;
    }
    MedianKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter.medians);
    benchmark::Shutdown();
    return 0;
}
