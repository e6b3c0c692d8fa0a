// The modal warning box.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/sdl/sdl_backend.h"

namespace {

// SDL shows the box from a process of its own, forked from the thread that asks (and on some
// desktops that process runs zenity). Ended by a signal, the show would leave it behind, and with
// it the show's X connection and window, both on the screen until someone answers the box. So a
// process forked while the box is up dies with the thread that showed it.
struct BoxProcess {
    bool up;        // the box is being shown
    pid_t showPid;  // the show's process, the box's parent
};
BoxProcess gBox;

// NOTE: runs in the child, just after the fork.
void TieChildToTheShow() {
    if (!gBox.up) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != gBox.showPid) _exit(1);  // the show ended before the tie was made
}

void WriteBoxToStderr(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

}  // namespace

int BackendMessageBox(const char* text, const char* caption, unsigned) {
    // With no display SDL is not asked: it may hand the box to a helper (zenity) that only warns
    // it cannot open one, and still report success, and the text would reach nobody.
    if (!SdlVideoStart()) {
        WriteBoxToStderr(text, caption);
        return IDOK;
    }
    static const bool tied = pthread_atfork(nullptr, nullptr, TieChildToTheShow) == 0;
    (void)tied;  // without the tie the box is shown all the same
    gBox = {true, getpid()};
    // The program asks only for a warning with OK. The box's own window, no parent: it blocks
    // until dismissed, before the program's window is even shown.
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
    gBox.up = false;
    if (shown != 0) WriteBoxToStderr(text, caption);
    return IDOK;
}
