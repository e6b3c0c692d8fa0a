// Copies the finished frame into the window.
#include "app/shell.h"
#include "state/shared_state.h"

HDC WindowDc;

namespace {
int gPresentBusy;
}

int PresentFrame() {
    if (gPresentBusy != 0) return -1;
    gPresentBusy = 1;

    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kFrameWidth;
    info.bmiHeader.biHeight = -kFrameHeight;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // A failed copy (no device context yet, or a destroyed window) is retried next frame.
    SetDIBitsToDevice(WindowDc, 0, 0, kFrameWidth, kFrameHeight, 0, 0, 0, kFrameHeight, FrameBuffer, &info,
                      DIB_RGB_COLORS);

    --gPresentBusy;
    return 0;
}
