// asset-bench: the start-up check of the embedded song, the digest alone and the copy that
// takes it on the way, over the song the executable carries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/asset_store.h"
#include "bench/asks_for_help.h"
#include "assets/digest.h"
#include "platform/win32/embedded.h"

namespace {

const EmbeddedResource* EmbeddedSong() {
    for (int i = 0; i < kEmbeddedResourceCount; ++i)
        if (kEmbeddedResources[i].id == kSongAssetId && std::strcmp(kEmbeddedResources[i].type, "BIN") == 0)
            return &kEmbeddedResources[i];
    return nullptr;
}

void BM_SongDigest(benchmark::State& state) {
    const EmbeddedResource* song = EmbeddedSong();
    for (auto _ : state) benchmark::DoNotOptimize(AssetDigest(song->data, song->size));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * song->size);
}

// The copy is timed into pages already mapped: the first touch of fresh pages is the kernel's
// cost, and the show has it faulted in while SDL starts.
void BM_SongCopyAndDigest(benchmark::State& state) {
    const EmbeddedResource* song = EmbeddedSong();
    static std::vector<unsigned char> copy(song->size, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CopyAndDigest(copy.data(), song->data, song->size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * song->size);
}

BENCHMARK(BM_SongDigest)->Name("SongDigest")->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SongCopyAndDigest)->Name("SongCopyAndDigest")->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (EmbeddedSong() == nullptr) {
        std::fprintf(stderr, "asset-bench: no song is embedded in this build\n");
        return 1;
    }
    return RunBenchmarks(argc, argv,
                         "asset-bench: the digest of the embedded song, alone and taken while copying it (medians of 9).");
}
