// The window procedure: audio at creation, quit at destruction, repaint, and the exit request.
#include "app/shell.h"
#include "audio/song_playback.h"

ExitRequestState ExitRequest;

namespace {

constexpr WPARAM kKeyCodeMask = 0xFF;

void RequestExit() {
    ExitRequest.time = MillisecondClock();
    ExitRequest.requested = true;
}

}  // namespace

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            StartAudio(window);  // a failure has told the user; the show runs on silent
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            PresentFrame();
            break;
        case WM_KEYDOWN: {
            const WPARAM key = wParam & kKeyCodeMask;
            if (key == VK_SPACE || key == VK_ESCAPE) RequestExit();
            return 0;
        }
        case WM_LBUTTONDOWN:
            RequestExit();
            return 0;
        case WM_MOUSEMOVE:
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
