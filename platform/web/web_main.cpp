// The show's entry point in the browser: the page has set the screen and the sound device up and
// calls main on a thread of its own, so that the frame loop may wait; the page learns of the
// end when main returns.
#include "platform/win32/win32_api.h"

namespace {

char gNoCommandLine[] = "";

}  // namespace

int main() { return WinMain(GetModuleHandleA(nullptr), nullptr, gNoCommandLine, SW_SHOWNORMAL); }
