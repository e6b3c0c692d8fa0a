// Our own Win32 layer's message order, against the order Windows gives: posted messages before
// input, then WM_QUIT, then WM_PAINT; key releases and every button as messages of their own;
// and the default paint, which erases with the class brush before it validates, and only the part
// the screen exposed.
//
// Each scenario runs in a child process (the layer's window and queues are the process's) with
// a window procedure that notes every message, and a loop that takes one message a frame as the
// show's does.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/update_region.h"
#include "tests/app/show_fixture.h"

using namespace showtest;

namespace {

constexpr int kMaxLogged = 64;
constexpr int kFrames = 20;
constexpr uint32_t kScrollbarGrey = 0x00C8C8C8;  // COLOR_SCROLLBAR's default colour
constexpr LPARAM kAltDown = LPARAM{1} << 29;
const char kClassName[] = "order test";

struct Log {
    int takenCount;
    UINT taken[kMaxLogged];     // what the loop took, WM_QUIT included
    int receivedCount;
    UINT received[kMaxLogged];  // what the window procedure was given, sent or dispatched
    int fills;                  // solid blocks that reached the screen
    uint32_t cornerAfterShow;   // the screen's top-left pixel once the window has been shown
    long filledBeforeFrames;    // pixels of those blocks, before the first frame
    long filledAtEnd;           // and after the last
    uint32_t screen[scripted::kFramePixels];  // what the window shows at the end
};

Log* gLog;

struct Scenario {
    scripted::Script script;
    UINT classStyle = 0;
    int x = 0, y = 0;                // where the window is created, px
    int showAtFrame = -1;            // -1: shown and updated before the first frame
    bool classBrush = true;          // COLOR_SCROLLBAR + 1, as the show's class has
    bool procedureErases = false;    // the procedure answers WM_ERASEBKGND itself
    void (*beforeFrame)(HWND window, int frame) = nullptr;  // what the program does then
};

Scenario gScenario;

LRESULT CALLBACK NotingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gLog->receivedCount < kMaxLogged) gLog->received[gLog->receivedCount++] = message;
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_ERASEBKGND && gScenario.procedureErases) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

void RunScenario() {
    scripted::Start(gScenario.script);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = gScenario.classStyle;
    windowClass.lpfnWndProc = NotingProcedure;
    windowClass.hbrBackground =
        gScenario.classBrush ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_SCROLLBAR + 1)) : nullptr;
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExA(&windowClass) == 0) _exit(2);
    const HWND window =
        CreateWindowExA(0, kClassName, "", WS_POPUP, gScenario.x, gScenario.y, 640, 400, nullptr, nullptr, nullptr,
                        nullptr);
    if (window == nullptr) _exit(3);
    const auto show = [window] {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    };
    if (gScenario.showAtFrame < 0) show();
    gLog->cornerAfterShow = scripted::CurrentRecord().lastFrame[0];
    gLog->filledBeforeFrames = scripted::CurrentRecord().filledPixels;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame == gScenario.showAtFrame) show();
        if (gScenario.beforeFrame) gScenario.beforeFrame(window, frame);
        MSG msg{};
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) continue;
        GetMessageA(&msg, nullptr, 0, 0);
        if (gLog->takenCount < kMaxLogged) gLog->taken[gLog->takenCount++] = msg.message;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    gLog->fills = scripted::CurrentRecord().fills;
    gLog->filledAtEnd = scripted::CurrentRecord().filledPixels;
    std::memcpy(gLog->screen, scripted::CurrentRecord().lastFrame, sizeof gLog->screen);
}

Log RunScenarioInChild(const Scenario& scenario) {
    void* shared = mmap(nullptr, sizeof(Log), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    Log log{};
    if (shared == MAP_FAILED) return log;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        gScenario = scenario;
        gLog = static_cast<Log*>(shared);
        *gLog = Log{};
        RunScenario();
        _exit(0);
    }
    int status = 0;
    const bool ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    log = *static_cast<Log*>(shared);
    munmap(shared, sizeof(Log));
    EXPECT_TRUE(ok) << "the scenario's child failed (status " << status << ")";
    return log;
}

std::vector<UINT> Taken(const Log& log) { return {log.taken, log.taken + log.takenCount}; }
std::vector<UINT> Received(const Log& log) { return {log.received, log.received + log.receivedCount}; }

// Input already waiting when the first frame looks.
Scenario WithInput(std::initializer_list<scripted::Event> events) {
    Scenario scenario;
    for (const scripted::Event& e : events) scenario.script.At(0, e.message, e.wParam, e.lParam);
    return scenario;
}

}  // namespace

TEST(MessageOrder, APostedMessageOvertakesInputAlreadyWaiting) {
    Scenario scenario = WithInput({{0, WM_KEYDOWN, VK_F1, 1}, {0, WM_LBUTTONDOWN, MK_LBUTTON, 0}});
    scenario.beforeFrame = [](HWND window, int frame) {
        if (frame == 1) PostMessageA(window, WM_USER, 0, 0);
    };
    const Log log = RunScenarioInChild(scenario);
    const std::vector<UINT> expected = {WM_KEYDOWN, WM_USER, WM_LBUTTONDOWN};
    EXPECT_EQ(Taken(log), expected);
}

TEST(MessageOrder, ReleasesAndEveryButtonAreMessagesInTheOrderTheyCame) {
    const Log log = RunScenarioInChild(WithInput({{0, WM_KEYDOWN, VK_SPACE, 1},
                                   {0, WM_RBUTTONDOWN, MK_RBUTTON, 0},
                                   {0, WM_KEYUP, VK_SPACE, 1 | 3 << 30},
                                   {0, WM_MBUTTONDOWN, MK_MBUTTON, 0},
                                   {0, WM_RBUTTONUP, 0, 0},
                                   {0, WM_MBUTTONUP, 0, 0},
                                   {0, WM_LBUTTONUP, 0, 0}}));
    // The key's character is posted, so it comes before the press that was there first.
    const std::vector<UINT> expected = {WM_KEYDOWN,     WM_CHAR,      WM_RBUTTONDOWN, WM_KEYUP,
                                        WM_MBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONUP,   WM_LBUTTONUP};
    EXPECT_EQ(Taken(log), expected);
}

TEST(MessageOrder, QuitComesAfterPostedAndInputAndPaintComesLast) {
    Scenario scenario = WithInput({{0, WM_KEYDOWN, 'B', 1}});
    scenario.script.At(0, scripted::kExpose);
    scenario.beforeFrame = [](HWND window, int frame) {
        if (frame != 0) return;
        PostQuitMessage(7);
        PostMessageA(window, WM_USER, 0, 0);
    };
    const Log log = RunScenarioInChild(scenario);
    // Paint stays until the default handling validates it, then nothing is left.
    const std::vector<UINT> expected = {WM_USER, WM_KEYDOWN, WM_CHAR, WM_QUIT, WM_PAINT};
    EXPECT_EQ(Taken(log), expected);
}

TEST(MessageOrder, AltF4ClosesBeforeTheKeysReleaseIsTaken) {
    // DefWindowProcA posts the close for Alt+F4; the window goes with everything queued for it.
    const Log log = RunScenarioInChild(WithInput({{0, WM_SYSKEYDOWN, VK_F4, 1 | kAltDown},
                                   {0, WM_SYSKEYUP, VK_F4, 1 | kAltDown | 3 << 30},
                                   {0, WM_KEYUP, VK_MENU, 1 | 3 << 30}}));
    const std::vector<UINT> taken = {WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_QUIT};
    EXPECT_EQ(Taken(log), taken);
    const std::vector<UINT> received = {WM_CREATE,     WM_PAINT,    WM_ERASEBKGND, WM_SYSKEYDOWN,
                                        WM_SYSCOMMAND, WM_CLOSE,    WM_DESTROY};
    EXPECT_EQ(Received(log), received);
}

TEST(DefaultPaint, ErasesWithTheClassBrushThroughTheProcedureThenValidates) {
    struct Case {
        const char* what;
        bool classBrush;
        bool procedureErases;
        int fills;  // from the first paint and the expose's
        uint32_t corner;
    };
    const Case cases[] = {
        {"the scroll bar colour's brush", true, false, 2, kScrollbarGrey},
        {"a procedure that erases itself", true, true, 0, 0},
        {"no class brush", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        Scenario scenario;
        scenario.classBrush = c.classBrush;
        scenario.procedureErases = c.procedureErases;
        scenario.script.At(50, scripted::kExpose);
        const Log log = RunScenarioInChild(scenario);
        EXPECT_EQ(log.fills, c.fills) << c.what;
        EXPECT_EQ(log.cornerAfterShow, c.corner) << c.what;
        // UpdateWindow's paint and the expose's, each erased once and validated.
        const std::vector<UINT> taken = {WM_PAINT};
        EXPECT_EQ(Taken(log), taken) << c.what;
        const std::vector<UINT> received = {WM_CREATE, WM_PAINT, WM_ERASEBKGND, WM_PAINT, WM_ERASEBKGND};
        EXPECT_EQ(Received(log), received) << c.what;
    }
}

TEST(DefaultPaint, AWindowNotYetShownIsNotPainted) {
    // Exposed and asked to update while hidden: the only paint is the one showing it brings.
    Scenario scenario;
    scenario.showAtFrame = 8;
    scenario.script.At(0, scripted::kExpose);
    scenario.beforeFrame = [](HWND window, int frame) {
        if (frame == 3) UpdateWindow(window);
    };
    const Log log = RunScenarioInChild(scenario);
    EXPECT_EQ(Taken(log), std::vector<UINT>{}) << "no WM_PAINT taken from the queue";
    const std::vector<UINT> received = {WM_CREATE, WM_PAINT, WM_ERASEBKGND};
    EXPECT_EQ(Received(log), received);
}

// A frame is on the screen when the window moves; the screen exposes what the move brought onto
// it, and the paint that follows erases that and nothing else: the frame stays everywhere else.
TEST(DefaultPaint, ErasesOnlyWhatAMoveUncovered) {
    struct Case {
        const char* what;
        int fromX, fromY, toX, toY;
        ClientRect uncovered[2];  // client px; empty ones are left {0, 0, 0, 0}
    };
    // On the script's 1024 x 768 screen.
    const Case cases[] = {
        {"a drop that brings 12 rows onto the top", 0, -300, 0, -288, {{0, 288, 640, 300}}},
        {"a drop onto the screen from wholly above it", 0, -1000, 0, -200, {{0, 200, 640, 400}}},
        {"a move within the screen", 100, 100, 100, 120, {}},
        {"a fall past the bottom edge", 100, 500, 100, 540, {}},
        {"a fall from wholly on the screen to wholly below it", 100, 300, 100, 900, {}},
        {"a rise from below the bottom edge", 100, 700, 100, 600, {{0, 68, 640, 168}}},
        {"a move in from the left edge", -100, 100, -60, 100, {{60, 0, 100, 400}}},
        {"a move in from the top left corner", -100, -100, -90, -90, {{90, 90, 640, 100}, {90, 100, 100, 400}}},
    };
    for (const Case& c : cases) {
        Scenario scenario;
        scenario.x = c.fromX;
        scenario.y = c.fromY;
        static Case current;
        current = c;
        scenario.beforeFrame = [](HWND window, int frame) {
            if (frame != 0) return;
            // A frame in which no pixel is the class brush's grey, then the move.
            static uint32_t shown[400][640];
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 640; ++x) shown[y][x] = static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x);
            BITMAPINFO info{};
            info.bmiHeader = {sizeof(BITMAPINFOHEADER), 640, -400, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            SetDIBitsToDevice(GetDC(window), 0, 0, 640, 400, 0, 0, 0, 400, shown, &info, DIB_RGB_COLORS);
            MoveWindow(window, current.toX, current.toY, 640, 400, TRUE);
        };
        const Log log = RunScenarioInChild(scenario);
        long expectedPixels = 0;
        for (const ClientRect& r : c.uncovered) expectedPixels += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
        EXPECT_EQ(log.filledAtEnd - log.filledBeforeFrames, expectedPixels) << c.what;
        const std::vector<UINT> received = Received(log);  // after UpdateWindow's paint
        EXPECT_EQ(std::count(received.begin() + 3, received.end(), WM_PAINT) > 0, expectedPixels > 0)
            << c.what << ": a paint only where something was uncovered";
        int wrong = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x) {
                bool inside = false;
                for (const ClientRect& r : c.uncovered) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                const uint32_t expected = inside ? kScrollbarGrey : static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x);
                if (log.screen[y * 640 + x] != expected && wrong++ < 3)
                    ADD_FAILURE() << c.what << ": pixel (" << x << ", " << y << ") shows " << std::hex
                                  << log.screen[y * 640 + x] << ", not " << expected;
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

// The whole show: each message takes its frame's one slot, in Windows' order.
TEST(ShowInput, EveryQueuedMessageTakesAFrameInWindowsOrder) {
    constexpr double kAt = 1000;
    constexpr double kFallMs = 530;  // from the request to the destroy on a 768-pixel screen, 10 ms frames
    struct Case {
        const char* what;
        std::vector<scripted::Event> events;
        double lastRequestMs;
    };
    const Case cases[] = {
        // The Space's character is posted, so it is taken before the click queued behind it.
        {"Space, then a click", {{kAt, WM_KEYDOWN, VK_SPACE, 1}, {kAt, WM_LBUTTONDOWN, MK_LBUTTON, 0}}, kAt + 20},
        // The release takes a frame of its own before the key.
        {"a click, then Escape",
         {{kAt, WM_LBUTTONDOWN, MK_LBUTTON, 0}, {kAt, WM_LBUTTONUP, 0, 0}, {kAt, WM_KEYDOWN, VK_ESCAPE, 1}},
         kAt + 20},
        {"a right click and a middle one, then a click",
         {{kAt, WM_RBUTTONDOWN, MK_RBUTTON, 0},
          {kAt, WM_RBUTTONUP, 0, 0},
          {kAt, WM_MBUTTONDOWN, MK_MBUTTON, 0},
          {kAt, WM_MBUTTONUP, 0, 0},
          {kAt, WM_LBUTTONDOWN, MK_LBUTTON, 0}},
         kAt + 40},
    };
    for (const Case& c : cases) {
        scripted::Script script;
        for (const scripted::Event& e : c.events) script.At(e.atMs, e.message, e.wParam, e.lParam);
        const ShowRun run = RunShow(script);
        ASSERT_EQ(run.exitCode, 0) << c.what;
        EXPECT_EQ(run.r().destroyAtMs, c.lastRequestMs + kFallMs) << c.what;
    }
}
