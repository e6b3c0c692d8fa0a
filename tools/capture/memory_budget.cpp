// The recording's memory: its buffers counted from the options, the limits read from the system.
#include "tools/capture/memory_budget.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/shell.h"
#include "tools/capture/frame_queue.h"

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;
constexpr uint64_t kBytesPerPixel = 4;
constexpr unsigned kMaxPngWriters = 8;
// The PNG writers' frames together, past which fewer writers hold them: a full-HD desktop's
// frames fit at 8 writers, a 4K one's at 3, and an 8192 x 8192 one's at 1.
constexpr uint64_t kPngFramesBudget = 256 * kMiB;
// libpng's and zlib's own state for one file (zlib's compressor at its usual settings takes
// about 256 KiB), with room to spare.
constexpr uint64_t kPngWriterState = 1 * kMiB;
// The show's pages not yet touched when the recording starts: its copy of the song and the
// song's pages in the executable (18.6 MB each), its fields and frame; 45 MB measured in all.
constexpr uint64_t kShowMemory = 64 * kMiB;
// What a thread touches of its stack and of the heap's per-thread caches.
constexpr uint64_t kThreadMemory = 256 * kKiB;
// Address space a run maps beside what is counted here: the heap's growth, the start of an
// ffmpeg, the libraries' own buffers.
constexpr uint64_t kAddressSlack = 64 * kMiB;
// A version 1 control group's "no limit" is a number near 2^63.
constexpr uint64_t kNoGroupLimitAbove = 1ull << 62;

uint64_t MiBRoundedUp(uint64_t bytes) { return (bytes + kMiB - 1) / kMiB; }

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The number after "NAME:" in a "NAME: value kB" listing; false when the name is missing.
bool FieldOf(const std::string& listing, const std::string& name, uint64_t* value) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
        std::istringstream rest(line.substr(name.size() + 1));
        return static_cast<bool>(rest >> *value);
    }
    return false;
}

// A control-group file holding one number, or "max"; false when it is missing or says "max".
bool GroupNumber(const std::string& path, uint64_t* value) {
    std::istringstream text(ReadText(path));
    return static_cast<bool>(text >> *value);
}

// The room under one group's limit; kNoLimit when it has none.
uint64_t RoomIn(const std::string& folder, const char* limitName, const char* usageName) {
    uint64_t limit = 0, usage = 0;
    if (!GroupNumber(folder + "/" + limitName, &limit) || limit >= kNoGroupLimitAbove) return kNoLimit;
    if (!GroupNumber(folder + "/" + usageName, &usage)) usage = 0;
    return limit > usage ? limit - usage : 0;
}

// The least room of a group and of every group above it, up to `top`.
uint64_t RoomUpFrom(const std::string& top, std::string path, const char* limitName, const char* usageName) {
    uint64_t room = kNoLimit;
    for (;;) {
        room = std::min(room, RoomIn(top + path, limitName, usageName));
        if (path.empty() || path == "/") return room;
        const size_t slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
}

// Whether a comma-separated list of controllers holds "memory".
bool NamesMemory(const std::string& controllers) {
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');)
        if (name == "memory") return true;
    return false;
}

}  // namespace

int PngWriterCount(int width, int height, unsigned processors) {
    const uint64_t frameBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kBytesPerPixel;
    const uint64_t byBudget = kPngFramesBudget / (FrameQueue::kSlotsPerWorker * frameBytes);
    const unsigned byProcessors = std::clamp(processors, 1u, kMaxPngWriters);
    return static_cast<int>(std::min<uint64_t>(byProcessors, std::max<uint64_t>(1, byBudget)));
}

MemoryNeed EstimateMemory(const CaptureOptions& o, int pngWriters, const ProcessMemory& now) {
    const uint64_t pixels = static_cast<uint64_t>(o.outputWidth) * static_cast<uint64_t>(o.outputHeight);
    const uint64_t frame = pixels * kBytesPerPixel;
    const uint64_t queue = FrameQueue::kSlotsPerWorker * frame;  // one worker's frames
    const uint64_t window = static_cast<uint64_t>(kWindowWidth) * kWindowHeight * kBytesPerPixel;
    const uint64_t screen = static_cast<uint64_t>(o.screenWidth) * static_cast<uint64_t>(o.screenHeight) * kBytesPerPixel;
    uint64_t buffers = window;
    if (o.desktop) buffers += screen;
    if (o.renderFps != o.fps) buffers += o.desktop ? screen : window;  // a drawn frame held for its sound
    if (o.scale > 1) buffers += frame;  // the enlarged frame
    uint64_t threads = 2;               // the show's sound pump and the signal watcher
    if (!o.framesFolder.empty()) {
        buffers += static_cast<uint64_t>(pngWriters) * (queue + kPngWriterState);
        threads += static_cast<uint64_t>(pngWriters);
    }
    if (!o.y4mPath.empty()) {
        buffers += queue + pixels * 3;  // and one frame's three full planes
        threads += 1;
    }
    if (!o.mp4Path.empty()) {
        buffers += queue + pixels * 3 / 2;  // and one frame's planes, chroma at a quarter
        threads += 1;
    }
    MemoryNeed need;
    need.memory = buffers + kShowMemory + threads * kThreadMemory;
    need.addressSpace = now.mapped + buffers + threads * now.threadStack + kAddressSlack;
    return need;
}

std::string MemoryRefusal(const MemoryNeed& need, const MemoryLimits& limits) {
    constexpr char kAdvice[] = "; a smaller --desktop or --scale, or fewer outputs at once, need less";
    if (need.addressSpace > limits.addressSpace)
        return "the recording needs about " + std::to_string(MiBRoundedUp(need.addressSpace)) +
               " MiB of address space, more than the " + std::to_string(limits.addressSpace / kMiB) +
               " MiB this process may use (ulimit -v)" + kAdvice;
    if (need.memory > limits.available)
        return "the recording needs about " + std::to_string(MiBRoundedUp(need.memory)) +
               " MiB more memory, more than the " + std::to_string(limits.available / kMiB) + " MiB available (" +
               limits.availableFrom + ")" + kAdvice;
    return "";
}

ProcessMemory ReadProcessMemory() {
    ProcessMemory now;
    uint64_t kib = 0;
    if (FieldOf(ReadText("/proc/self/status"), "VmSize", &kib)) now.mapped = kib * kKiB;
    pthread_attr_t defaults;
    size_t stack = 8 * kMiB, guard = 0;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &stack);
        pthread_attr_getguardsize(&defaults, &guard);
        pthread_attr_destroy(&defaults);
    }
    now.threadStack = stack + guard;
    return now;
}

uint64_t SystemAvailable(const std::string& meminfo) {
    uint64_t available = 0, swapFree = 0;
    if (!FieldOf(meminfo, "MemAvailable", &available)) return kNoLimit;
    if (!FieldOf(meminfo, "SwapFree", &swapFree)) swapFree = 0;
    return (available + swapFree) * kKiB;
}

uint64_t ControlGroupRoom(const std::string& selfCgroup, const std::string& cgroupRoot) {
    uint64_t room = kNoLimit;
    std::istringstream lines(selfCgroup);
    for (std::string line; std::getline(lines, line);) {
        // "ID:CONTROLLERS:PATH": version 2 has ID 0 and no controllers; version 1 names "memory".
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (id == "0" && controllers.empty())
            room = std::min(room, RoomUpFrom(cgroupRoot, path, "memory.max", "memory.current"));
        else if (NamesMemory(controllers))
            room = std::min(room, RoomUpFrom(cgroupRoot + "/memory", path, "memory.limit_in_bytes", "memory.usage_in_bytes"));
    }
    return room;
}

MemoryLimits ReadMemoryLimits() {
    MemoryLimits limits;
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        limits.addressSpace = addressSpace.rlim_cur;
    const uint64_t system = SystemAvailable(ReadText("/proc/meminfo"));
    const uint64_t group = ControlGroupRoom(ReadText("/proc/self/cgroup"), "/sys/fs/cgroup");
    limits.available = std::min(system, group);
    limits.availableFrom = group < system ? "under the control group's memory limit" : "MemAvailable and SwapFree in /proc/meminfo";
    return limits;
}
