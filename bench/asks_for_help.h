// Whether a benchmark tool was asked for its help, which it prints before Google Benchmark's;
// and the whole main of a tool that needs nothing more.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

inline bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

// Runs the registered benchmarks; `help` is printed first when asked for.
inline int RunBenchmarks(int argc, char** argv, const char* help) {
    if (AsksForHelp(argc, argv)) std::printf("%s\nGoogle Benchmark's own flags follow.\n\n", help);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
