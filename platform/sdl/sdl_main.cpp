// The show's entry point off Windows: SDL's video first, then the program's own WinMain; at the
// end the sound device is closed before SDL quits.
#define SDL_MAIN_HANDLED
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

int main(int, char**) {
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
