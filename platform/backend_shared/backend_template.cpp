// What a new backend writes: one line for each section of the two seams, backend.h and
// sound_backend.h, then every function of them as a backend that has nothing yet. The build
// links it into the show as it links a backend, and takes no definition the seams do not declare,
// so this list and the seams cannot part ways. Copy it into platform/<backend>/, fill it in, and
// head the backend's own header with what it implements and what it leaves out, as
// sdl/sdl_backend.h does.
//
//   The window           open the one window hidden, borderless and topmost at a place; show,
//                        move and destroy it
//   Events               native input and exposures turned into messages and paint requests
//                        (merged_moves.h holds mouse moves back, virtual_keys.h names the keys)
//   The screen           the primary display's size; a block of pixels shown on the client area
//   The dialog           a modal warning box, returning the button that dismissed it
//   The clock            a count of 100 ns that no setting of the time moves; a sleep
//   The device           the default output opened for kStreamFormat (through OwnOpenWithin where
//                        it may never return), closed, and lost for good
//   The ring             a ring of kMinRingBytes..kMaxRingBytes begun and ended, played and
//                        stopped, and the spans Unlock publishes taken
//   Where it has got to  the play cursor (play_clock.h, for a player that takes the ring ahead of
//                        playing it) and how far the write cursor leads it
//   Watching the calls   nothing to write: a backend may install a watcher (OwnWatchSoundCalls)
//   The entry            main, calling WinMain as Windows does (but for a backend whose program
//                        has its own, as the recorder's and the tests')
#include <cstdio>

#include "platform/win32/backend.h"
#include "platform/win32/sound_backend.h"

// --- The window

bool BackendCreateWindow(int, int, int, int, const char*) {
    std::fprintf(stderr, "template: this backend has no window yet\n");
    return false;
}
void BackendShowWindow() {}
void BackendMoveWindow(int, int) {}
void BackendDestroyWindow() {}

// --- Events

void BackendPumpEvents() {}

// --- The screen and presentation

int BackendSystemMetric(int) { return 0; }
void BackendPresent(int, int, int, int, const uint32_t*, int) {}

// --- The dialog

int BackendMessageBox(const char*, const char*, unsigned) { return IDOK; }

// --- The clock

uint64_t BackendMonotonicNow() { return 0; }
void BackendSleep(DWORD) {}

// --- The device

bool BackendSoundOpen() {
    std::fprintf(stderr, "template: this backend has no sound device yet\n");
    return false;
}
void BackendSoundClose() {}
bool BackendSoundLost() { return false; }

// --- The ring

void BackendRingBegin(DWORD) {}
void BackendRingEnd() {}
void BackendRingPlay() {}
void BackendRingStop() {}
void BackendRingPublish(const uint8_t*, DWORD, DWORD, DWORD, DWORD) {}

// --- Where it has got to

DWORD BackendRingPlayCursor() { return 0; }
DWORD BackendRingWriteLead() { return 0; }

// --- The entry

namespace {

char gNoCommandLine[] = "";

}  // namespace

int main() { return WinMain(GetModuleHandleA(nullptr), nullptr, gNoCommandLine, SW_SHOWNORMAL); }
