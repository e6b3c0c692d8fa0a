// capture-lock-step-probe: the show on the recording platform with one of its two threads held
// back a little at every step, the pump as it wakes for a pass or the show after each frame's
// wait for the passes due. Prints one line a frame: digests of its pixels and of its sound.
// "starved" leaves the show too little address space to start its pump thread.
//   capture-lock-step-probe none|pump|frame|starved SECONDS EXIT_AT FPS
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/recording/recording.h"

namespace {

// Longer than it takes the other thread to run a pass or a frame, on a busy machine too.
constexpr auto kHold = std::chrono::milliseconds(4);

void Hold() { std::this_thread::sleep_for(kHold); }

// FNV-1a, 64-bit.
uint64_t Digest(const void* data, size_t bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
    return hash;
}

void PrintFrame(const recording::Frame& frame) {
    std::printf("frame %lld pixels %016llx sound %016llx (%d samples)\n", static_cast<long long>(frame.index),
                static_cast<unsigned long long>(
                    Digest(frame.pixels, static_cast<size_t>(frame.width) * frame.height * sizeof *frame.pixels)),
                static_cast<unsigned long long>(Digest(frame.samples, static_cast<size_t>(frame.sampleCount) * 2)),
                frame.sampleCount);
}

[[noreturn]] void Abandon(const char* why) {
    std::fprintf(stderr, "capture-lock-step-probe: %s\n", why);
    std::fflush(stdout);
    _exit(1);
}

// A little more address space than is mapped now: enough for the window, not for a thread's stack.
void StarveTheNextThread() {
    constexpr rlim_t kRoom = 4 << 20;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) != 0) continue;
        const rlim_t mapped = std::stoull(line.substr(7)) * 1024;
        const rlimit limit{mapped + kRoom, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
    }
}

bool Is(const char* mode, const char* name) { return std::strcmp(mode, name) == 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !(Is(argv[1], "none") || Is(argv[1], "pump") || Is(argv[1], "frame") || Is(argv[1], "starved"))) {
        std::fprintf(stderr, "usage: capture-lock-step-probe none|pump|frame|starved SECONDS EXIT_AT FPS\n");
        return 2;
    }
    recording::Settings settings;
    settings.fps = std::atoi(argv[4]);
    settings.renderFps = settings.fps;
    settings.frames = std::llround(std::atof(argv[2]) * settings.fps);
    settings.exitAtMs = std::atof(argv[3]) * 1000;
    settings.sink = PrintFrame;
    settings.abandon = Abandon;
    if (Is(argv[1], "pump")) settings.pumpWoken = Hold;
    if (Is(argv[1], "frame")) settings.frameStepped = Hold;
    recording::Start(settings);
    if (Is(argv[1], "starved")) StarveTheNextThread();
    char noCommandLine[] = "";
    WinMain(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOWNORMAL);
    std::fflush(stdout);
    // The pump thread may still be in a pass: leave without unwinding it, as the recorder does.
    _exit(0);
}
