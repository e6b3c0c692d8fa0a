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
#include "bench/music_state.h"
#include "state/shared_state.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

namespace {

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
