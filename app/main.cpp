// The entry point and the frame loop: the window drops in, bobs, and on an exit request falls
// off the bottom of the screen while the music fades; then the program ends.
#include <climits>
#include <cmath>

#include "app/shell.h"
#include "assets/background.h"
#include "audio/song_playback.h"
#include "visual/surfaces.h"

namespace {

constexpr double kDropStart = -1000.0;           // px above the resting place
constexpr double kBobHeight = 60.0;              // px
constexpr double kFallDepthPerUnit = -7.0;       // exit depth offset per unit of exit time
constexpr double kFadePerUnit = static_cast<double>(0.005f);
constexpr int kFallMargin = 100;                 // px below the screen before the window goes

// Truncates toward zero; values beyond int's range (never reached in a sane run) saturate.
int TruncateToInt(double value) {
    if (!(value > static_cast<double>(INT_MIN) - 1.0)) return INT_MIN;
    if (!(value < static_cast<double>(INT_MAX) + 1.0)) return INT_MAX;
    return static_cast<int>(value);
}

bool RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;  // 48 on 32-bit Windows; the size of this build's struct
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = CopyIcon(LoadCursorA(nullptr, IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_SCROLLBAR + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowTitle;
    windowClass.hIconSm = nullptr;
    return RegisterClassExA(&windowClass) != 0;
}

void ClearFields() {
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            DepthField[y][x] = 0;
            GlowField[y][x] = 0;
        }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!RegisterWindowClass(instance)) return 1;

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int windowX = (screenWidth - kWindowWidth) / 2;
    const double restY = static_cast<double>((screenHeight - kWindowHeight) / 2);

    // WM_CREATE starts the audio before this returns.
    const HWND window = CreateWindowExA(WS_EX_TOPMOST, kWindowTitle, kWindowTitle, WS_POPUP, windowX,
                                        static_cast<int>(kDropStart), kWindowWidth, kWindowHeight, nullptr, nullptr,
                                        instance, nullptr);
    if (window == nullptr) {
        StopAudio();  // in case the window got as far as WM_CREATE
        return 1;
    }

    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    WindowDc = GetDC(window);

    ClearFields();
    LoadBackground();

    const double startTime = MillisecondClock();

    MSG msg{};
    do {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            GetMessageA(&msg, nullptr, 0, 0);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }

        const double t = MillisecondClock() - startTime;
        ElapsedTime = t;

        const double dropSpeed = 0.4 * t;
        double offset = 0.01 * (dropSpeed * dropSpeed) + kDropStart;
        if (offset > 0) offset = 0;

        if (ExitRequest.requested) {
            // Never below 0, whatever the clock says: the fade's volume stays within 0..1 and
            // the fall starts from the resting place.
            double e = 0.4 * (MillisecondClock() - ExitRequest.time);
            if (e < 0) e = 0;
            ExitDepthOffset = kFallDepthPerUnit * e;
            double volume = 1 - kFadePerUnit * e;
            if (volume < 0) volume = 0;
            Volume.store(volume);
            offset = 0.02 * (e * e);
            if (offset > screenHeight + kFallMargin) DestroyWindow(window);
        }

        double bob = std::sin(0.0015 * t);
        if (bob > 0) bob = -bob;

        RenderFrame();

        const int y = TruncateToInt(restY + kBobHeight * bob + offset);
        MoveWindow(window, windowX, y, kWindowWidth, kWindowHeight, TRUE);
        PresentFrame();
    } while (msg.message != WM_QUIT);

    // Nothing of the sound may still run when the process ends.
    StopAudio();
    return 0;
}
