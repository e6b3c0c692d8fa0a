// The memory a recording needs, worked out from its options before anything is made, and what
// the process may have: a recording that cannot fit is refused before it starts, rather than
// failing half-way or being killed by the kernel, which leaves no chance to clean up.
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture/capture_options.h"

constexpr uint64_t kNoLimit = UINT64_MAX;

// The process as it is before the recording starts.
struct ProcessMemory {
    uint64_t mapped = 0;       // bytes of address space in use (VmSize)
    uint64_t threadStack = 0;  // bytes each new thread maps for its stack, with its guard
};

struct MemoryNeed {
    uint64_t addressSpace = 0;  // bytes in all, what is mapped already included
    uint64_t memory = 0;        // bytes to be added to what is in use
};

struct MemoryLimits {
    uint64_t addressSpace = kNoLimit;  // bytes: the address-space limit (ulimit -v)
    uint64_t available = kNoLimit;     // bytes the system, or the control group, can still give
    std::string availableFrom;         // what says so, for the message
};

// Writers for PNG frames of width x height on this many processors: one per processor, up to 8,
// but fewer when their frames together would pass a fixed budget, and never none.
int PngWriterCount(int width, int height, unsigned processors);

MemoryNeed EstimateMemory(const CaptureOptions& options, int pngWriters, const ProcessMemory& now);

// One line that names the need and the limit when the recording does not fit; empty when it does.
std::string MemoryRefusal(const MemoryNeed& need, const MemoryLimits& limits);

ProcessMemory ReadProcessMemory();
MemoryLimits ReadMemoryLimits();

// The pieces of ReadMemoryLimits, on given texts and folders.
// MemAvailable and SwapFree from the text of /proc/meminfo; kNoLimit when it says neither.
uint64_t SystemAvailable(const std::string& meminfo);
// The least room left under the memory limits of the control group named in `selfCgroup` (the
// text of /proc/self/cgroup) and of the groups above it, version 2 or version 1, with the
// hierarchy mounted at `cgroupRoot` (/sys/fs/cgroup); kNoLimit when none is set.
uint64_t ControlGroupRoom(const std::string& selfCgroup, const std::string& cgroupRoot);
