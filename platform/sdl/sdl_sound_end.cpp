// The sound at the show's end: the device closed before SDL quits, unless something may still be
// inside it.
#include "platform/sdl/sdl_backend.h"
#include "platform/win32/inspect.h"
#include "platform/win32/sound_backend.h"

bool SdlCloseSound() {
    // A thread of the program's still running is a pump the end gave up on: it may be inside the
    // device yet (its play clock, its ring), so nothing of the device is closed under it.
    if (OwnThreadsRunning() > 0) return false;
    OwnCloseSound();
    return !OwnSoundOpenStuck();
}
