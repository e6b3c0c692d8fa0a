// The window tests' fixture.
#include "tests/sdl/window_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int kLogLength = 4096;
// Room for a window with the pointer parked in the corner beyond it.
constexpr int kLeastScreenWidth = 800;   // px
constexpr int kLeastScreenHeight = 600;  // px
constexpr int kTitleBytes = 64;
constexpr char kDoubleClickClass[] = "qz test window";
constexpr char kPlainClass[] = "qz test window without double clicks";
constexpr char kBrushClass[] = "qz test window with the scroll bar brush";

LoggedMessage gLog[kLogLength];
int gLogCount;
char gTitle[kTitleBytes];

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gLogCount < kLogLength) gLog[gLogCount++] = {message, wParam, lParam};
    if (message == WM_DESTROY) return 0;  // no WM_QUIT: the next test reuses the queue
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterTestClasses() {
    static bool registered;
    if (registered) return true;
    for (const char* name : {kDoubleClickClass, kPlainClass, kBrushClass}) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = name == kPlainClass ? 0 : CS_DBLCLKS;
        if (name == kBrushClass) windowClass.hbrBackground = reinterpret_cast<HBRUSH>(INT_PTR{COLOR_SCROLLBAR + 1});
        windowClass.lpfnWndProc = RecordingProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = CopyIcon(LoadCursorA(nullptr, IDC_ARROW));
        windowClass.lpszClassName = name;
        if (RegisterClassExA(&windowClass) == 0) return false;
    }
    registered = true;
    return true;
}

// Tests in other processes use the same display, its pointer and its keyboard: one at a time.
bool HoldTheDisplay() {
    static int lock = -1;
    if (lock >= 0) return true;
    char path[128];
    std::snprintf(path, sizeof path, "/tmp/qz-sdl-tests-display-%s.lock", std::getenv("DISPLAY"));
    for (char* c = path + 5; *c != '\0'; ++c)
        if (*c == '/') *c = '_';
    lock = open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    return lock >= 0 && flock(lock, LOCK_EX) == 0;
}

}  // namespace

void WindowTest::SetUp() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "DISPLAY is not set: these tests need an X display without a window manager, "
                        "e.g. xvfb-run -a -s '-screen 0 1024x768x24' ctest -L sdl";
    ASSERT_TRUE(HoldTheDisplay());
    ASSERT_NE(TestDisplay(), nullptr) << "cannot open the X display " << display;
    ASSERT_TRUE(SdlVideoStart()) << SDL_GetError();
    ASSERT_TRUE(RegisterTestClasses());
    std::snprintf(gTitle, sizeof gTitle, "qz sdl test %d", static_cast<int>(getpid()));
    screenWidth_ = DisplayWidth(TestDisplay(), DefaultScreen(TestDisplay()));
    screenHeight_ = DisplayHeight(TestDisplay(), DefaultScreen(TestDisplay()));
    if (screenWidth_ < kLeastScreenWidth || screenHeight_ < kLeastScreenHeight)
        GTEST_SKIP() << "the screen is too small for these tests: " << screenWidth_ << "x" << screenHeight_;
    // The pointer waits in the corner, away from every window the tests open.
    WarpPointer(screenWidth_ - 1, screenHeight_ - 1);
    ClearLog();
}

void WindowTest::TearDown() {
    if (window_ != nullptr) DestroyWindow(window_);  // nothing when it is already gone
    window_ = nullptr;
    Settle(0);
}

namespace {

HWND OpenWindowOfClass(const char* className, int x, int y) {
    return CreateWindowExA(WS_EX_TOPMOST, className, gTitle, WS_POPUP, x, y, kTestWindowWidth, kTestWindowHeight,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

HWND WindowTest::OpenWindowWithBrush(int x, int y) {
    window_ = OpenWindowOfClass(kBrushClass, x, y);
    if (window_ != nullptr) {
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }
    return window_;
}

HWND WindowTest::OpenWindow(int x, int y, bool doubleClicks, bool show) {
    window_ = OpenWindowOfClass(doubleClicks ? kDoubleClickClass : kPlainClass, x, y);
    if (window_ != nullptr && show) {
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }
    return window_;
}

Window WindowTest::XWindow() const { return FindWindowTitled(gTitle); }
const char* WindowTest::Title() const { return gTitle; }

bool WindowTest::PumpUntil(const std::function<bool()>& done, int patienceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            GetMessageA(&msg, nullptr, 0, 0);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void WindowTest::Settle(int ms) {
    PumpUntil([] { return false; }, ms);
}

int WindowTest::LogCount() { return gLogCount; }
const LoggedMessage& WindowTest::Logged(int index) { return gLog[index]; }
void WindowTest::ClearLog() { gLogCount = 0; }

int WindowTest::FindLogged(UINT message, int from) {
    for (int i = from; i < gLogCount; ++i)
        if (gLog[i].message == message) return i;
    return -1;
}

int WindowTest::CountLogged(UINT message) {
    int count = 0;
    for (int i = 0; i < gLogCount; ++i) count += gLog[i].message == message ? 1 : 0;
    return count;
}
