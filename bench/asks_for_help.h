// Whether a benchmark tool was asked for its help, which it prints before Google Benchmark's.
#pragma once

#include <cstring>

inline bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}
