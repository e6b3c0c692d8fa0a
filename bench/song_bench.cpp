// song-bench: the song generator, the whole song rendered on one thread and on four (the site's
// most), natively. The web build's own figures, under node, come from song-race (tools/web/).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/asks_for_help.h"
#include "resources/song/generate_song.h"

namespace {

void BM_Song(benchmark::State& state) {
    SongRendering how;
    how.threads = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(GenerateSong(how));
}

BENCHMARK(BM_Song)->Name("Song")->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, "song-bench: the whole song rendered on 1 and on 4 threads (medians of 5).");
}
