// The show's entry point off Windows: --help and --version, SDL's video first, then the
// program's own WinMain; at the end the sound device is closed before SDL quits.
#define SDL_MAIN_HANDLED
#include <alsa/asoundlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/sdl/sdl_backend.h"
#include "platform/win32/embedded.h"

// The ends of the program's zero-initialised data, from the linker.
extern "C" char __bss_start[];
extern "C" char _end[];

namespace {

constexpr int kExitNoDisplay = 1;
char gNoCommandLine[] = "";

constexpr char kUsage[] =
    "usage: quorvanelt [--help | --version]\n"
    "\n"
    "Quorvanelt Zedeve1: a borderless, always-on-top 640 x 400 window drops in above the centre of\n"
    "the primary screen, plays its song in a loop and shows a spiral that follows the music.\n"
    "\n"
    "Controls:\n"
    "  left click, Space, Escape   the music fades and the window falls off the screen; then it ends\n"
    "  Alt+F4                      ends it at once, where the window manager lets the key through\n"
    "\n"
    "It needs a display (X11; on Wayland it runs through Xwayland). quorvanelt-capture records the\n"
    "show to video and sound files without one (quorvanelt-capture --help).\n"
    "Other arguments are ignored, as a Windows program without a command line ignores them.\n";

// ALSA's library writes its own lines on stderr for every probe that finds no sound card; SDL
// probes it when no sound server answers, and the show says in one line of its own that there
// is no sound.
void IgnoreAlsaComplaint(const char*, int, const char*, int, const char*, ...) {}

// --help and --version answer and end; any other argument is ignored. True when answered.
bool AnsweredCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quorvanelt %s\n", QZ_VERSION);
            return true;
        }
    }
    return false;
}

constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

uintptr_t RoundDown(uintptr_t value, uintptr_t unit) { return value & ~(unit - 1); }
uintptr_t RoundUp(uintptr_t value, uintptr_t unit) { return RoundDown(value + unit - 1, unit); }

// In pieces: each request holds the process's memory map, which SDL's own loading needs too.
void Advise(uintptr_t begin, uintptr_t end, int advice) {
    for (uintptr_t piece = begin; piece < end; piece += kHugePageBytes) {
        const uintptr_t pieceEnd = end - piece < kHugePageBytes ? end : piece + kHugePageBytes;
        madvise(reinterpret_cast<void*>(piece), pieceEnd - piece, advice);
    }
}

// The show's first work is to copy its 18.6 MB song from the executable into a zeroed buffer:
// thousands of page faults, each page cleared first. SDL's start mostly waits on the X server,
// so a short-lived thread faults those pages in meanwhile: the zeroed data (backed by huge pages
// where the kernel has them) and the embedded items. All of it is advice; a kernel without
// these requests refuses them and the pages fault in as before.
void FaultInStartPages() {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t zeroedBegin = reinterpret_cast<uintptr_t>(__bss_start);
    const uintptr_t zeroedEnd = reinterpret_cast<uintptr_t>(_end);
    Advise(RoundUp(zeroedBegin, kHugePageBytes), RoundDown(zeroedEnd, kHugePageBytes), MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    Advise(RoundUp(zeroedBegin, page), RoundDown(zeroedEnd, page), MADV_POPULATE_WRITE);
#endif
#ifdef MADV_POPULATE_READ
    for (int i = 0; i < kEmbeddedResourceCount; ++i) {
        const uintptr_t data = reinterpret_cast<uintptr_t>(kEmbeddedResources[i].data);
        Advise(RoundDown(data, page), RoundUp(data + kEmbeddedResources[i].size, page), MADV_POPULATE_READ);
    }
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (AnsweredCommandLine(argc, argv)) return 0;
    SdlNoteProgramPath(argc > 0 ? argv[0] : nullptr);
    snd_lib_error_set_handler(IgnoreAlsaComplaint);
    std::thread faultIn;
    try {
        faultIn = std::thread(FaultInStartPages);
    } catch (const std::system_error&) {
        // No thread to be had: the pages fault in as they are first touched, as they always could.
    }
    SDL_SetMainReady();
    const bool videoStarted = SdlVideoStart();
    // Joined before the program proper begins: nothing of start-up runs beside it.
    if (faultIn.joinable()) faultIn.join();
    if (!videoStarted) {
        SdlReportNoDisplay();
        SDL_Quit();
        return kExitNoDisplay;
    }
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, gNoCommandLine, SW_SHOWNORMAL);
    if (SdlCloseSound()) SDL_Quit();  // else SDL's quit would wait on a sound server stuck for good
    return code;
}
